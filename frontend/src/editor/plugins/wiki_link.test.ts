import { afterEach, describe, expect, it } from 'vitest';
import { undo } from '@milkdown/prose/history';
import { type_text, use_sessions, type SessionRecord } from '../../testing/editor_session_fixture';
import { wiki_link_result } from './wiki_link_syntax';

const start = use_sessions();

function links(record: SessionRecord): { text: string; href: string }[] {
	const found: { text: string; href: string }[] = [];
	record.view.state.doc.descendants((node) => {
		const link = node.marks.find((mark) => mark.type.name === 'link');
		if (node.isText && link) found.push({ text: node.text ?? '', href: String(link.attrs.href) });
	});
	return found;
}

describe('wiki_link_result', () => {
	it.each([
		['Idea', undefined, { text: 'Idea', href: 'Idea.md' }],
		['ideas/Idea', 'my idea', { text: 'my idea', href: 'ideas/Idea.md' }],
		['Idea.md', undefined, { text: 'Idea', href: 'Idea.md' }],
		['Note.MD', undefined, { text: 'Note.MD', href: 'Note.MD.md' }],
		[' Idea ', '  ', { text: 'Idea', href: 'Idea.md' }],
		['   ', undefined, null]
	])('%s | %s', (target, label, expected) => {
		expect(wiki_link_result(target, label)).toEqual(expected);
	});
});

describe('wiki links in the editor', () => {
	it('converts every wiki link on open without an edit: clean, the bytes kept, no undo step', async () => {
		const source = 'See [[Idea]] and [[ideas/Plan|the plan]].\n\nAlso [[Other.md]].\n';
		const record = await start(source);
		expect(links(record)).toEqual([
			{ text: 'Idea', href: 'Idea.md' },
			{ text: 'the plan', href: 'ideas/Plan.md' },
			{ text: 'Other', href: 'Other.md' }
		]);
		expect(record.session.is_dirty()).toBe(false);
		expect(record.dirty_changes).toEqual([]);
		expect(record.session.get_markdown()).toBe(source);
		undo(record.view.state, record.view.dispatch);
		expect(links(record)).toHaveLength(3);
	});

	it('writes converted links as ordinary Markdown links once the note is edited', async () => {
		const record = await start('See [[Idea]].\n');
		type_text(record.view, '!', record.view.state.doc.content.size - 1);
		expect(record.session.get_markdown()).toBe('See [Idea](Idea.md).!\n');
	});

	it('leaves links in inline code and code blocks, and a blank target, as text', async () => {
		const record = await start('`[[Code]]` and [[ ]]\n\n```\n[[Block]]\n```\n');
		expect(links(record)).toEqual([]);
	});

	it('converts a typed wiki link and puts the caret after it', async () => {
		const record = await start('Hello\n');
		const { view } = record;
		type_text(view, ' [[Idea|my idea]', 6);
		expect(links(record)).toEqual([]);
		type_text(view, ']');
		expect(links(record)).toEqual([{ text: 'my idea', href: 'Idea.md' }]);
		type_text(view, 'x');
		expect(view.state.doc.textContent).toBe('Hello my idea\u200bx');
		expect(links(record)).toEqual([{ text: 'my idea', href: 'Idea.md' }]);
		expect(record.session.get_markdown()).toBe('Hello [my idea](Idea.md)x\n');
	});

	it.each([
		['inline code', 'has `[[code]]` first\n'],
		['a blank link', 'has [[ ]] first\n'],
		['an open bracket in inline code', 'has `[[` first\n'],
		['an existing link', 'has [[[a]]](x.md) first\n']
	])('converts a wiki link typed after %s that makes no link', async (_, source) => {
		const record = await start(source);
		const end = record.view.state.doc.content.size - 1;
		type_text(record.view, ' [[Idea|my idea]]', end);
		expect(links(record).at(-1)).toEqual({ text: 'my idea', href: 'Idea.md' });
		expect(record.session.get_markdown()).toMatch(/ first \[my idea\]\(Idea\.md\)\n$/);
	});

	it('converts wiki links on open past brackets that make no link', async () => {
		const record = await start('`[[code]]` [[ ]] `[[` [[Idea]]\n');
		expect(links(record)).toEqual([{ text: 'Idea', href: 'Idea.md' }]);
	});

	it('does not convert a wiki link typed inside inline code', async () => {
		const record = await start('`code` after\n');
		type_text(record.view, '[[Idea]]', 3);
		expect(links(record)).toEqual([]);
	});

	it('follows internal links with the base note, external ones outside, and inert schemes nowhere', async () => {
		const record = await start('[a](Plan.md#Goals) [b](https://example.org) [c](javascript:alert(1)) [d](pic.png)\n');
		const anchors = [...record.root.querySelectorAll('a')];
		for (const anchor of anchors)
			anchor.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true, button: 0 }));
		anchors[0].dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true, button: 0, metaKey: true }));
		expect(record.internal_links).toEqual([['Plan.md', 'notes/today.md']]);
		expect(record.external_links).toEqual(['https://example.org']);
		record.session.rename_buffer('notes/today.md', 'notes/renamed.md');
		anchors[0].dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true, button: 0 }));
		expect(record.internal_links.at(-1)).toEqual(['Plan.md', 'notes/renamed.md']);
	});
});
