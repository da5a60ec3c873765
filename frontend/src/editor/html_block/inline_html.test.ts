// What the editor shows of constructs a note's Markdown holds (HTML inside text, comments, nested
// emphasis, autolinks, remote pictures of HTML, loose lists), on the DOM it builds, and that a save
// after an edit elsewhere writes each of them back as it was.
import { describe, expect, it } from 'vitest';
import type { Node } from '@milkdown/prose/model';
import { NodeSelection } from '@milkdown/prose/state';
import { press, type_text, use_sessions, type SessionRecord } from '../../testing/editor_session_fixture';
import { INLINE_HTML_NOTICE } from './inline_html';

const open = use_sessions();

/** The text a reader sees: what the editor draws to show sources, fields and markers left out. */
function visible_text(element: Element): string {
	const copy = element.cloneNode(true) as Element;
	copy
		.querySelectorAll(
			'.inline-html__source, .inline-html__field, .html-block__source, .html-block__badge, .label-wrapper'
		)
		.forEach((drawn) => drawn.remove());
	copy.querySelectorAll('p, li, div, pre').forEach((block) => block.append(' '));
	return (copy.textContent ?? '').replace(/\s+/g, ' ').trim();
}

/** Adds a paragraph at the end of the note: what a save writes of an edited note. */
function edited_elsewhere(record: SessionRecord): string {
	const { state } = record.view;
	const paragraph = state.schema.nodes.paragraph.create(null, state.schema.text('added'));
	record.view.dispatch(state.tr.insert(state.doc.content.size, paragraph));
	return record.session.get_markdown();
}

describe('what a note shows of its Markdown', () => {
	// [construct, Markdown, what the page shows: [selector, the text it shows (or null for any)], the
	// text a reader sees]
	const constructs: Array<[string, string, Array<[string, string | null]>, string]> = [
		['a line break in HTML', 'Note:<br>Install\n', [['.inline-html br', null]], 'Note:Install'],
		[
			'a picture in HTML with its width',
			'<img src="avatar.png" width="18"/> Jay\n',
			[['.inline-html img[width="18"]', null]],
			'Jay'
		],
		['an empty anchor', '<a name="sponsors"></a>Please sponsor\n', [], 'Please sponsor'],
		['a subscript', 'H<sub>2</sub>O\n', [['sub.inline-html-element', '2']], 'H2O'],
		['a key', 'Press <kbd>Ctrl</kbd>\n', [['kbd.inline-html-element', 'Ctrl']], 'Press Ctrl'],
		[
			'nested elements with an entity in an attribute',
			'<span title="v&#x3D;4"><b>new</b></span> build\n',
			[
				['span.inline-html-element[title="v=4"]', 'new'],
				['b.inline-html-element', 'new']
			],
			'new build'
		],
		[
			'an element left open to the end of its paragraph',
			'a <small>fine print\n',
			[['small', 'fine print']],
			'a fine print'
		],
		['a script inside text', 'a <script>alert(1)</script> b\n', [], 'a alert(1) b'],
		['a comment alone', '<!-- prettier-ignore -->\n\ntext\n', [['p.comment-only', '']], 'text'],
		['a comment inside text', 'a <!-- NOTE: generated --> b\n', [['.inline-html[data-kind="comment"]', '']], 'a b'],
		['strong inside strong', '**foo, __bar__, baz**\n', [['strong', 'foo, bar, baz']], 'foo, bar, baz'],
		['emphasis inside emphasis', '*(*foo*)*\n', [['em', '(foo)']], '(foo)'],
		[
			'an autolink of a scheme nothing opens',
			'<irc://foo.bar:2233/baz>\n',
			[['a[href="irc://foo.bar:2233/baz"]', 'irc://foo.bar:2233/baz']],
			'irc://foo.bar:2233/baz'
		],
		[
			'a remote picture of an HTML block',
			'<p align="center"><img src="https://example.org/logo.png" alt="Project logo"></p>\n',
			[['.html-block__preview .html-image-alt[role="img"]', 'Project logo']],
			'Project logo'
		],
		[
			'a remote badge in HTML inside text',
			'Status <img src="https://example.org/ci.svg" alt="build passing"> today\n',
			[['.inline-html .html-image-alt', 'build passing']],
			'Status build passing today'
		],
		['a loose list', '- one\n\n- two\n', [['ul[data-spread="true"]', null]], 'one two'],
		[
			'an item of two paragraphs',
			'- one\n\n  more\n- two\n',
			[['.milkdown-list-item-block[data-spread="true"]', null]],
			'one more two'
		]
	];

	it.each(constructs)('shows %s as its Markdown says, and writes it back', async (_, markdown, expected, text) => {
		const record = await open(markdown);
		for (const [selector, content] of expected) {
			// An element drawn around several pieces of a paragraph is drawn once around each.
			const found = Array.from(record.view.dom.querySelectorAll(selector));
			expect(found.length, selector).toBeGreaterThan(0);
			if (content !== null) expect(found.map(visible_text).join(''), selector).toBe(content);
		}
		expect(visible_text(record.view.dom)).toBe(text);
		expect(edited_elsewhere(record)).toBe(`${markdown}\nadded\n`);
	});

	// A block put in right beside another leaves that one as it was drawn: a long note goes into
	// its editor a run of blocks at a time, each put in right after the last one so far.
	const note = '<!-- a -->\n\nPress <kbd>Ctrl</kbd>\n\n<!-- b -->\n';
	it.each([
		['before them', () => 0, `added\n\n${note}`],
		['between them', (doc: Node) => doc.child(0).nodeSize, note.replace('\n\n', '\n\nadded\n\n')],
		['after them', (doc: Node) => doc.content.size, `${note}\nadded\n`]
	])('keeps what the paragraphs beside a paragraph put in %s show of their HTML', async (_, at, written) => {
		const record = await open(note);
		const { state } = record.view;
		const paragraph = state.schema.nodes.paragraph.create(null, state.schema.text('added'));
		record.view.dispatch(state.tr.insert(at(state.doc), paragraph));
		expect(record.view.dom.querySelectorAll('p.comment-only')).toHaveLength(2);
		expect(record.view.dom.querySelectorAll('kbd.inline-html-element')).toHaveLength(1);
		expect(record.session.write_document()).toBe(written);
	});

	it('shows a tight list as tight', async () => {
		const record = await open('- one\n- two\n');
		expect(record.view.dom.querySelector('ul')?.getAttribute('data-spread')).toBe('false');
		expect(record.view.dom.querySelector('[data-spread="true"]')).toBeNull();
	});

	it('writes what CommonMark reads of nested emphasis once its paragraph is edited', async () => {
		const record = await open('**foo, __bar__, baz**\n\n*(*foo*)*\n');
		type_text(record.view, '!', record.view.state.doc.child(0).nodeSize - 1);
		type_text(record.view, '!', record.view.state.doc.content.size - 1);
		expect(record.session.write_document()).toBe('**foo, bar, baz!**\n\n*(foo)!*\n');
	});

	it('does not follow a link written in HTML', async () => {
		const record = await open('See <a href="https://example.org/docs">the docs</a>.\n', {
			events: {}
		});
		const link = record.view.dom.querySelector<HTMLAnchorElement>('a.inline-html-element');
		expect(link?.getAttribute('href')).toBe('https://example.org/docs');
		link?.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true, button: 0 }));
		expect(record.external_links).toEqual([]);
	});
});

describe('editing HTML inside text', () => {
	async function selected(markdown: string, value: string): Promise<SessionRecord> {
		const record = await open(markdown);
		let at = -1;
		record.view.state.doc.descendants((node, pos) => {
			if (node.type.name === 'html' && node.attrs.value === value && at < 0) at = pos;
		});
		record.view.dispatch(record.view.state.tr.setSelection(NodeSelection.create(record.view.state.doc, at)));
		return record;
	}

	it('shows the source of a selected piece, and stores an edit of it that reads back as one', async () => {
		const record = await selected('Press <kbd>Ctrl</kbd> now\n', '<kbd>');
		const piece = record.view.dom.querySelector('.inline-html.ProseMirror-selectednode');
		expect(piece?.querySelector('.inline-html__source')?.textContent).toBe('<kbd>');
		expect(press(record.view, 'Enter')).toBe(true);
		const field = piece?.querySelector<HTMLInputElement>('.inline-html__field');
		expect(field?.value).toBe('<kbd>');
		field!.value = '<kbd title="Control">';
		field!.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true }));
		expect(record.session.write_document()).toBe('Press <kbd title="Control">Ctrl</kbd> now\n');
		expect(record.view.dom.querySelector('kbd.inline-html-element')?.getAttribute('title')).toBe('Control');
	});

	it('keeps a text that would not read back as one piece in its field, and the note as it was', async () => {
		const record = await selected('Press <kbd>Ctrl</kbd> now\n', '<kbd>');
		press(record.view, 'Enter');
		const field = record.view.dom.querySelector<HTMLInputElement>('.inline-html__field')!;
		field.value = '<kbd> and *more*';
		field.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true }));
		expect(field.isConnected).toBe(true);
		expect(field.getAttribute('aria-invalid')).toBe('true');
		expect(field.title).toBe(INLINE_HTML_NOTICE);
		expect(record.session.get_markdown()).toBe('Press <kbd>Ctrl</kbd> now\n');
		field.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true }));
		expect(field.isConnected).toBe(false);
		expect(record.session.get_markdown()).toBe('Press <kbd>Ctrl</kbd> now\n');
	});

	it('removes a piece whose field is emptied', async () => {
		const record = await selected('a <!-- old note --> b\n', '<!-- old note -->');
		press(record.view, 'Enter');
		const field = record.view.dom.querySelector<HTMLInputElement>('.inline-html__field')!;
		field.value = '';
		field.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true }));
		expect(record.session.write_document()).toBe('a  b\n');
	});
});
