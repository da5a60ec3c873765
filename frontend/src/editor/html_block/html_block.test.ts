import { describe, expect, it } from 'vitest';
import { undo } from '@milkdown/prose/history';
import { NodeSelection } from '@milkdown/prose/state';
import { press, use_sessions, type SessionRecord } from '../../testing/editor_session_fixture';
import { HTML_BLOCK_NOTICES, OPEN_MARKUP_EVENT } from './html_block';
import { clean_url, sanitise_html } from './sanitise';
import { is_comment_only } from './syntax';

const start = use_sessions();

function html_values(record: SessionRecord): string[] {
	const values: string[] = [];
	record.view.state.doc.descendants((node) => {
		if (node.type.name === 'html_block') values.push(String(node.attrs.value));
	});
	return values;
}

function block_view(record: SessionRecord, index = 0): HTMLElement {
	const block = record.root.querySelectorAll<HTMLElement>('.html-block')[index];
	if (block === undefined) throw new Error('no HTML block view');
	return block;
}

function field_of(block: HTMLElement): HTMLTextAreaElement {
	return block.querySelector('textarea') as HTMLTextAreaElement;
}

function type_into(field: HTMLTextAreaElement, text: string): void {
	field.value = text;
	field.dispatchEvent(new Event('input', { bubbles: true }));
}

function notice_of(block: HTMLElement): string | null {
	const notice = block.querySelector<HTMLElement>('[role="alert"]');
	return notice === null || notice.hidden ? null : notice.textContent;
}

function escape(field: HTMLTextAreaElement): void {
	field.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true }));
}

describe('which HTML becomes a block', () => {
	it.each([
		[
			'a block at the top',
			'<div align="center">\n  <b>hi</b>\n</div>\n',
			['<div align="center">\n  <b>hi</b>\n</div>']
		],
		['inside a block quote', '> <div>quoted</div>\n', ['<div>quoted</div>']],
		['a later block of a list item', '- item\n\n  <div>x</div>\n', ['<div>x</div>']],
		['the first block of a list item stays', '- <div>x</div>\n', []],
		['a comment alone stays a comment', '<!-- only a comment -->\n', []],
		['inline HTML in text stays inline', 'A <kbd>key</kbd> here.\n', []]
	])('%s', async (_name, markdown, expected) => {
		const record = await start(markdown);
		expect(html_values(record)).toEqual(expected);
	});

	it('tells comment-only HTML apart', () => {
		expect(is_comment_only('<!-- a -->\n<!-- b -->')).toBe(true);
		expect(is_comment_only('<!-- a --><p>x</p>')).toBe(false);
		expect(is_comment_only('<!-- open')).toBe(false);
	});

	it('writes every HTML block back byte for byte after an edit elsewhere', async () => {
		const source =
			'# Title\n\n<div align="center">\n  <script>alert(1)</script>\n  <img src="logo.png"   width=100>\n</div>\n\n<details>\n<summary>More</summary>\n\nHidden.\n\n</details>\n\nEnd\n';
		const record = await start(source);
		const end = record.view.state.doc.content.size - 1;
		record.view.dispatch(record.view.state.tr.insertText('!', end));
		expect(record.session.get_markdown()).toBe(source.replace('End\n', 'End!\n'));
	});
});

describe('the sanitised preview', () => {
	// Each hostile input with the preview's HTML.
	it.each([
		['script and its text', '<div>a<script>alert(1)</script>b</div>', '<div>ab</div>'],
		[
			'style, iframe, svg, template, textarea',
			'<style>p{}</style><iframe src="x"></iframe><svg><a href="javascript:x">s</a></svg><template><b>t</b></template><textarea>w</textarea>ok',
			'ok'
		],
		[
			'event, style, class and id attributes',
			'<p onclick="x()" style="color:red" class="c" id="i" title="t" align="left">p</p>',
			'<p title="t" align="left">p</p>'
		],
		[
			'unknown elements keep their text',
			'<div><custom-el>inner <b>bold</b></custom-el><form><input value="v">f</form></div>',
			'<div>inner <b>bold</b>f</div>'
		],
		['javascript links lose their target', '<a href=" java\tscript:alert(1)">x</a>', '<a>x</a>'],
		[
			'data and vbscript links lose their target',
			'<a href="data:text/html,x">d</a><a href="VBScript:x">v</a>',
			'<a>d</a><a>v</a>'
		],
		[
			'ordinary links keep theirs',
			'<a href="https://a.org" target="_blank">h</a><a href="mailto:a@b">m</a><a href="notes/x.md">r</a>',
			'<a href="https://a.org">h</a><a href="mailto:a@b">m</a><a href="notes/x.md">r</a>'
		],
		[
			'type only on lists',
			'<ol type="a"><li type="i">x</li></ol><p type="x">p</p>',
			'<ol type="a"><li type="i">x</li></ol><p>p</p>'
		],
		['comments are left out', '<p>a<!-- secret -->b</p>', '<p>ab</p>'],
		['images lose their source', '<img src="javascript:alert(1)" onerror="x()" alt="a">', '<img alt="a">']
	])('%s', (_name, markup, expected) => {
		const holder = document.createElement('div');
		holder.append(sanitise_html(markup).fragment);
		expect(holder.innerHTML).toBe(expected);
	});

	it.each([
		['notes/a.png', 'notes/a.png'],
		['  ./a b.png\n', './a b.png'],
		['data:image/png;base64,AAAA', 'data:image/png;base64,AAAA'],
		['DATA: Image/svg+xml,<svg/>', 'DATA: Image/svg+xml,<svg/>'],
		['https://example.org/a.png', null],
		['http://example.org/a.png', null],
		['//example.org/a.png', null],
		['\\\\server\\a.png', null],
		['file:///etc/passwd', null],
		['data:text/html,x', null],
		['', null]
	])('image source %j loads as %j', (source, expected) => {
		const [image] = sanitise_html(`<img src="${source}">`).images;
		expect(image.loadable_source).toBe(expected);
	});

	it('turns a numeric height into a CSS height, and cleans URLs', () => {
		const [pixels, share] = sanitise_html('<img height=" 40"><img height="50%">').images;
		expect(pixels.element.style.height).toBe('40px');
		expect(share.element.style.height).toBe('50%');
		expect(clean_url('\u0001 a\tb\n ')).toBe('ab');
	});

	it('shows the raw markup of a block that would show nothing', async () => {
		const record = await start('<div><span></span></div>\n\n<div><hr></div>\n');
		expect(block_view(record, 0).hasAttribute('data-empty')).toBe(true);
		expect(block_view(record, 0).querySelector('.html-block__markup')?.textContent).toBe('<div><span></span></div>');
		expect(block_view(record, 1).hasAttribute('data-empty')).toBe(false);
	});
});

describe('editing an HTML block', () => {
	it('holds an unclosed text as a draft with its notice, and stores it once it is closed', async () => {
		const record = await start('Before\n\n<div>old</div>\n\nAfter\n');
		const block = block_view(record);
		block.dispatchEvent(new CustomEvent(OPEN_MARKUP_EVENT));
		expect(block.hasAttribute('data-editing')).toBe(true);
		const field = field_of(block);
		expect(field.value).toBe('<div>old</div>');

		type_into(field, '<pre>new');
		expect(notice_of(block)).toBe(HTML_BLOCK_NOTICES.unclosed);
		expect(block.hasAttribute('data-unsaved')).toBe(true);
		expect(record.session.holds_unsaved_input()).toBe(true);
		expect(html_values(record)).toEqual(['<div>old</div>']);
		escape(field);
		expect(block.hasAttribute('data-editing')).toBe(true);

		type_into(field, '<pre>new</pre>');
		expect(notice_of(block)).toBeNull();
		expect(record.session.holds_unsaved_input()).toBe(false);
		expect(html_values(record)).toEqual(['<pre>new</pre>']);
		expect(record.session.get_markdown()).toBe('Before\n\n<pre>new</pre>\n\nAfter\n');
		escape(field);
		expect(block.hasAttribute('data-editing')).toBe(false);
		expect(record.view.state.selection).toBeInstanceOf(NodeSelection);
	});

	it.each([
		['blank lines split it', '<div>a</div>\n\ntext', 'not_one_block'],
		['it starts with text', 'plain words', 'not_one_block'],
		['an open comment', '<!-- open', 'unclosed']
	] as const)('refuses a text where %s', async (_name, text, verdict) => {
		const record = await start('<p>kept</p>\n');
		const block = block_view(record);
		block.dispatchEvent(new CustomEvent(OPEN_MARKUP_EVENT));
		type_into(field_of(block), text);
		expect(notice_of(block)).toBe(HTML_BLOCK_NOTICES[verdict]);
		expect(record.session.get_markdown()).toBe('<p>kept</p>\n');
	});

	it('deletes the block when the emptied field closes, and undo brings it back', async () => {
		const record = await start('A\n\n<p>gone</p>\n\nB\n');
		const block = block_view(record);
		block.dispatchEvent(new CustomEvent(OPEN_MARKUP_EVENT));
		const field = field_of(block);
		type_into(field, '   ');
		expect(notice_of(block)).toBe(HTML_BLOCK_NOTICES.empty);
		expect(html_values(record)).toEqual(['<p>gone</p>']);
		escape(field);
		expect(html_values(record)).toEqual([]);
		undo(record.view.state, record.view.dispatch);
		expect(html_values(record)).toEqual(['<p>gone</p>']);
	});

	it('opens with Enter on the selected block', async () => {
		const record = await start('<p>x</p>\n');
		record.view.dispatch(record.view.state.tr.setSelection(NodeSelection.create(record.view.state.doc, 0)));
		expect(press(record.view, 'Enter')).toBe(true);
		expect(block_view(record).hasAttribute('data-editing')).toBe(true);
	});

	it("keeps an HTML block inserted into a tight list item apart from the item's text when written", async () => {
		const record = await start('- item\n- next\n');
		const { state } = record.view;
		let after_paragraph = -1;
		state.doc.descendants((node, pos) => {
			if (after_paragraph < 0 && node.type.name === 'paragraph') after_paragraph = pos + node.nodeSize;
		});
		record.view.dispatch(
			state.tr.insert(after_paragraph, state.schema.nodes.html_block.create({ value: '<span>\ny\n</span>' }))
		);
		const reopened = await start(record.session.get_markdown());
		expect(html_values(reopened)).toEqual(['<span>\ny\n</span>']);
	});
});
