import { afterEach, describe, expect, it } from 'vitest';
import { caret_at, position_of_text, press, type_text, use_sessions } from '../../testing/editor_session_fixture';

const start = use_sessions();

describe('front matter', () => {
	it.each([
		['yaml', '---\ntitle: Plan\ntags: [a, b]\n---\n\n# Plan\n', 'YAML'],
		['toml', '+++\ntitle = "Plan"\n+++\n\n# Plan\n', 'TOML']
	])('keeps %s fences and text through an edit, and labels the block', async (_, source, label) => {
		const record = await start(source);
		expect(record.view.state.doc.firstChild?.type.name).toBe('frontmatter');
		expect(record.root.querySelector('.frontmatter-block__label')?.textContent).toBe('Front matter');
		expect(record.root.querySelector('.frontmatter-block__format')?.textContent).toBe(label);
		type_text(record.view, '!', record.view.state.doc.content.size - 1);
		const written = record.session.get_markdown();
		expect(written.split('\n# ')[0]).toBe(source.split('\n# ')[0]);
	});

	it('treats three hyphens later in the note as a rule, not front matter', async () => {
		const record = await start('Intro\n\n---\n\ntitle: x\n');
		expect(record.view.state.doc.content.content.map((node) => node.type.name)).toEqual([
			'paragraph',
			'hr',
			'paragraph'
		]);
	});

	it('writes a note of only front matter without an extra line', async () => {
		const record = await start('---\na: 1\n---\n');
		type_text(record.view, '2', position_of_text(record.view, '1') + 1);
		expect(record.session.get_markdown()).toBe('---\na: 12\n---\n');
	});

	it('highlights the front matter as its format', async () => {
		const record = await start('---\ntitle: Plan\n---\n\ntext\n');
		expect(record.root.querySelector('.frontmatter-block__body .token')).not.toBeNull();
	});

	it.each([
		['a paragraph', 'First line'],
		['a heading', '# Head'],
		['a second-level heading', '## Head'],
		['a list', '- item']
	])('moves Backspace at the start of %s after the front matter into it, keeping the block', async (_, block) => {
		const record = await start(`---\na: 1\n---\n\n${block}\n`);
		const { view } = record;
		const text = block.replace(/^[#\- ]+/, '');
		caret_at(view, position_of_text(view, text));
		expect(press(view, 'Backspace')).toBe(true);
		expect(view.state.selection.head).toBe(position_of_text(view, '1') + 1);
		type_text(view, 'X');
		expect(record.session.get_markdown()).toBe(`---\na: 1X\n---\n\n${block}\n`);
	});
});
