import { describe, expect, it } from 'vitest';
import {
	backspace,
	caret_at,
	position_of_text,
	press,
	type_text,
	use_sessions
} from '../../testing/editor_session_fixture';
import { comparable_html, render_html } from '../../testing/render_html';
import { parse_markdown_tree } from './markdown_syntax';
import { placed_edits } from './source_writer';

const start = use_sessions();
const WORD = 'Zq';

/**
 * Notes with one construct each. "‸" marks where the word lands in the file; the word is typed in
 * the editor right after the text `after` (or at the start of the text `before`).
 */
const CASES: [name: string, source: string, place: { after: string } | { before: string }][] = [
	[
		'reference links and their definitions, used, unused and with titles',
		'See [the docs][docs] and [x] and [Y][].‸\n\n[docs]: https://e.com/docs "Docs"\n[x]: <https://x.org/a b>\n[y]: https://y.org\n\nLast.\n\n[online tool]: https://tool.example/\n',
		{ after: '.' }
	],
	['a setext heading', 'Title‸\n=====\n\nSub\n---\n\ntext\n', { after: 'Title' }],
	['star and plus bullets', '* a\n* b‸\n\n+ c\n+ d\n', { after: 'b' }],
	['lists nested by four spaces', '- a\n    - b\n    - c‸\n- d\n', { after: 'c' }],
	['entities', 'a&nbsp;b &mdash; &copy; &amp; c‸\n\nnext\n', { after: ' c' }],
	['a line break tag', 'line one<br>line two‸\n', { after: 'line two' }],
	[
		'a note that starts with raw HTML',
		'<h1 align="center">Picomatch</h1>\n\n<p align="center">\n<img src="a.png"\n     width="10">\n</p>\n\ntext‸\n',
		{ after: 'text' }
	],
	['HTML comments', '<!-- note -->\n\ntext‸ <!-- inline -->\n', { after: 'text' }],
	['a table', '| a | b |\n|---|:-:|\n| 1 | 2 |\n\nafter‸\n', { after: 'after' }],
	[
		'a table with widths',
		'<!-- fennowick:column-widths 100 200 -->\n| a | b |\n|---|---|\n| 1 | 2 |\n\nafter‸\n',
		{ after: 'after' }
	],
	[
		'a word in a table cell, the columns not lined up',
		'| Name | Purpose |\n|------|---|\n| `DEBUG` | Enables debugging‸ by name |\n| `DEBUG_HIDE_DATE` | Hide date |\n',
		{ after: 'Enables debugging' }
	],
	[
		'a word in a lined-up table without outer pipes',
		'Name    | Purpose\n:------ | ------:\n`a\\|b` | pipes‸ kept\nx       | y\n\nafter\n',
		{ after: 'pipes' }
	],
	[
		'a word in a cell of a table with widths',
		'<!-- fennowick:column-widths 100 200 -->\n| a | b |\n|---|---|\n| one‸ | 2 |\n\nafter\n',
		{ after: 'one' }
	],
	[
		'a word in a header cell, CRLF',
		'| **Option** | Type‸ |\r\n| --- | --- |\r\n| `basename` | `boolean` |\r\n\r\nx\r\n',
		{ after: 'Type' }
	],
	[
		'a list indented by two spaces, CRLF',
		'## Features\r\n\r\n  - Integers and‸ floats\r\n  - Simple API\r\n  - A *d.ts* file\r\n\r\nText\r\n',
		{ after: 'Integers and' }
	],
	[
		'a word in a table of a header row alone',
		'| Mohammad <br> Bagher‸ |\n| ----- |\n\n## Credits\n',
		{ after: 'Bagher' }
	],
	['YAML front matter', '---\ntitle:   x\n---\n\ntext‸\n', { after: 'text' }],
	['TOML front matter', '+++\ntitle = "x"\n+++\ntext‸\n', { after: 'text' }],
	['tilde fences', '~~~sh\ncode‸\n~~~\n\n   text\n', { after: 'code' }],
	['hard breaks', 'one  \ntwo\\\nthree‸\n', { after: 'three' }],
	['escapes and a tilde', '\\*not em\\* and 1\\. x ~ y‸\n', { after: 'y' }],
	['rules', 'a\n\n---\n\n___\n\nb‸\n', { after: 'b' }],
	['an empty-text link', '- Fix (#5933[](https://github.com/x/y/pull/5933))‸\n', { after: ')' }],
	['an unbalanced backtick', 'Added `x` function`.‸\n', { after: 'function`.' }],
	[
		'emphasis inside a link',
		'[**x**](https://u.org) and <https://auto.org> and https://bare.org/?a=1&b=2 ‸end\n',
		{ before: 'end' }
	],
	['CRLF line ends', '# T\r\n\r\n* a\r\n* b‸\r\n\r\nEnd\r\n', { after: 'b' }],
	['no final line feed', 'a‸\n\nb', { after: 'a' }],
	['a byte-order mark', '\ufeff# T\n\n* text‸\n', { after: 'text' }],
	['the first block', '‸Intro with *stars*\n\n* a\n', { before: 'Intro' }]
];

describe('writing an edited note from its own text', () => {
	it.each(CASES)('keeps everything but the word for %s', async (_name, source, place) => {
		const opened = source.replace('‸', '');
		const expected = source.replace('‸', WORD);
		const { session, view } = await start(opened);
		const at =
			'after' in place
				? position_of_text(view, place.after) + place.after.length
				: position_of_text(view, place.before);
		type_text(view, WORD, at);
		expect(session.get_markdown()).toBe(expected);
		expect(comparable_html(render_html(expected)).replaceAll(WORD, '')).toBe(comparable_html(render_html(opened)));
		// Saved, then the word typed again after an undo: the same file.
		session.mark_clean();
		backspace(view, WORD.length);
		expect(session.get_markdown()).toBe(opened);
		type_text(view, WORD, at);
		expect(session.get_markdown()).toBe(expected);
		expect(session.is_dirty()).toBe(false);
	});

	it('writes the opened bytes again after an edit is undone, also after a save', async () => {
		const source = '* a\n* b\n\nSee [x].\n\n[x]: https://x.org\n';
		const { session, view } = await start(source);
		type_text(view, 'word ', position_of_text(view, 'See'));
		expect(session.get_markdown()).toBe('* a\n* b\n\nword See [x].\n\n[x]: https://x.org\n');
		session.mark_clean();
		session.run_history('undo');
		expect(view.state.doc.textContent).not.toContain('word');
		expect(session.get_markdown()).toBe(source);
	});

	it('writes a note shown first-screen first from its whole text, read on the page or off its thread', async () => {
		const source = `# Title\n\n${'* item\n'.repeat(40)}\n${'Para &amp; graph.\n\n'.repeat(300)}End\n`;
		for (const options of [
			{},
			{ parse_markdown_tree: async (markdown: string) => structuredClone(parse_markdown_tree(markdown)) }
		]) {
			const { session, view } = await start(source, { first_screen_chars: 200, options });
			await session.loaded;
			type_text(view, WORD, position_of_text(view, 'End') + 3);
			expect(session.get_markdown()).toBe(source.replace('End\n', `End${WORD}\n`));
		}
	});

	it('keeps the definitions between blocks that are deleted or split', async () => {
		const source = 'one\n\n[a]: https://a.org\n\ntwo [a]\n\n[b]: https://b.org\n\nthree\n';
		const { session, view } = await start(source);
		// Delete the middle paragraph with the text before and after it.
		const from = position_of_text(view, 'two');
		view.dispatch(view.state.tr.delete(from - 1, from + 'two a'.length + 1));
		const written = session.get_markdown();
		expect(written).toContain('[a]: https://a.org');
		expect(written).toContain('[b]: https://b.org');
		expect(comparable_html(render_html(written))).toBe('<p>one</p><p>three</p>');
		// A paragraph split in two.
		caret_at(view, position_of_text(view, 'three') + 2);
		view.dispatch(view.state.tr.split(view.state.selection.from));
		expect(comparable_html(render_html(session.get_markdown()))).toBe('<p>one</p><p>th</p><p>ree</p>');
	});

	it('writes a changed table with its widths comment once', async () => {
		const source = '<!-- fennowick:column-widths 100 200 -->\n| a | b |\n|---|---|\n| 1 | 2 |\n\nafter\n';
		const { session, view } = await start(source);
		type_text(view, 'x', position_of_text(view, '1') + 1);
		const written = session.get_markdown();
		expect(written.match(/column-widths/g)).toHaveLength(1);
		expect(written).toContain('1x');
		expect(written.endsWith('\n\nafter\n')).toBe(true);
	});
});

// Enter at the end of the item marked "‸" (after the text `after`) and a word: the new item, on
// the line after "‸", is the one new line.
const NEW_ITEMS: [name: string, source: string, after: string, new_line: string][] = [
	['a list indented by a space', 'Authors:\n\n - Nathan Rajlich‸\n - Andrew Rhyne\n\nEnd\n', 'Rajlich', ' - Zq'],
	[
		'a star list indented by a space, CRLF',
		'### Details\r\n * Updated: 19 Mar 2026‸\r\n * Dependencies: none\r\n\r\n# Credits\r\n',
		'Mar 2026',
		' * Zq'
	],
	[
		'wide markers with continuation lines and references',
		'*   `options` ([`Options`][api], optional)\n    — configuration; passed to\n    [`gfm-strikethrough`][gfm]‸\n\nEnd\n\n[api]: #options\n[gfm]: https://x.org\n',
		'strikethrough',
		'* Zq'
	],
	[
		'a star list in a quote',
		'> **Important:**\n> * key order does not matter‸\n> * value order does\n\nEnd\n',
		'not matter',
		'> * Zq'
	],
	[
		'a star list in an ordered list',
		'1. Set the parameters:\n\n   * prefix‸\n   * tty gid\n\n2. Try it out.\n',
		'prefix',
		'   * Zq'
	],
	['the last item of a list indented by a space', 'Examples:\n\n * Python 2\n * Python 3‸\n', 'Python 3', ' * Zq']
];

describe('a list item added with Enter', () => {
	it.each(NEW_ITEMS)('is the one new line in %s', async (_name, source, after, new_line) => {
		const opened = source.replace('‸', '');
		const line_end = opened.includes('\r\n') ? '\r\n' : '\n';
		const at = source.indexOf('‸');
		const end_of_line = source.indexOf(line_end, at);
		const expected = opened.slice(0, end_of_line - 1) + line_end + new_line + opened.slice(end_of_line - 1);
		const { session, view } = await start(opened);
		caret_at(view, position_of_text(view, after) + after.length);
		press(view, 'Enter');
		type_text(view, WORD);
		expect(session.get_markdown()).toBe(expected);
		// Undone after a save: the opened bytes again.
		session.mark_clean();
		session.run_history('undo');
		session.run_history('undo');
		expect(session.get_markdown()).toBe(opened);
	});
});

describe('placing an edit in a block’s own text', () => {
	it.each([
		['at the end, after an entity', 'a&amp;b', 'a&b', 'a&bZ', ['a&amp;bZ']],
		['at the start of a restyled list', '* a\n* b', '- a\n- b', '- Za\n- b', ['* Za\n* b']],
		['inside a word that repeats', 'aa * aa', 'aa - aa', 'aa - aaZ', ['aa * aaZ']],
		['a deletion', 'x&nbsp;yz', 'x\u00a0yz', 'x\u00a0y', ['x&nbsp;y']],
		// The list's first line is indented by the gap before it: " - a\n - b".
		['an item added before an indented first one', '- a\n - b', '- a\n- b', '- Z\n- a\n- b', ['- Z\n - a\n - b'], ' '],
		['an item added after an indented last one', '- a\n - b', '- a\n- b', '- a\n- b\n- Z', ['- a\n - b\n - Z'], ' '],
		['an indented item removed', '- a\n - Z\n - b', '- a\n- Z\n- b', '- a\n- b', ['- a\n - b'], ' '],
		['an indented last item removed', '- a\n - b\n - Z', '- a\n- b\n- Z', '- a\n- b', ['- a\n - b'], ' ']
	])('%s', (_name, source, before, after, expected, first_line_blanks = '') => {
		expect(placed_edits(source, before, after, first_line_blanks).slice(0, expected.length)).toEqual(expected);
	});
});

describe('blocks written by the serializer', () => {
	it('write reference links as references while they point where their definitions do', async () => {
		const source =
			'* [one][a] and [two][] and [b]\n\n[a]: https://a.org\n[two]: https://two.org "T"\n[b]: https://b.org\n';
		const { session, view } = await start(source);
		// Bold over the whole item: the serializer writes the item anew.
		const from = position_of_text(view, 'one');
		view.dispatch(
			view.state.tr.addMark(from, from + 'one and two and b'.length, view.state.schema.marks.strong.create())
		);
		expect(session.get_markdown()).toBe(
			'* **[one][a] and [two][] and [b]**\n\n[a]: https://a.org\n[two]: https://two.org "T"\n[b]: https://b.org\n'
		);
		// A link pointed elsewhere is written with its own address.
		const link = view.state.schema.marks.link;
		const at = position_of_text(view, 'two');
		view.dispatch(
			view.state.tr.removeMark(at, at + 3, link).addMark(at, at + 3, link.create({ href: 'https://c.org' }))
		);
		expect(session.get_markdown()).toContain('**[one][a] and [two](https://c.org) and [b]**');
		expect(session.write_document()).toContain('[one](https://a.org)');
	});

	it('keep the address of a link without text', async () => {
		const source = '* Fix (#5933[](https://github.com/x/y/pull/5933 "PR")) & more\n';
		const { session, view } = await start(source);
		const from = position_of_text(view, 'Fix');
		view.dispatch(view.state.tr.addMark(from, from + 3, view.state.schema.marks.emphasis.create()));
		const written = session.get_markdown();
		expect(written).toContain('https://github.com/x/y/pull/5933');
		expect(comparable_html(render_html(written))).toBe(
			'<ul><li><em>Fix</em> (#5933<a href="https://github.com/x/y/pull/5933" title="PR"></a>) &amp; more</li></ul>'
		);
	});
});

describe('lists written by the serializer', () => {
	it('keep two lists apart when the block between them is deleted', async () => {
		const { session, view } = await start('1.0\n===\n  * a\n  * b\n\n0.9\n===\n  * c\n');
		const heading = view.state.doc.child(0).nodeSize + view.state.doc.child(1).nodeSize;
		view.dispatch(view.state.tr.delete(heading, heading + view.state.doc.child(2).nodeSize));
		const written = session.get_markdown();
		expect(written).toBe('1.0\n===\n  * a\n  * b\n\n- c\n');
		expect(comparable_html(render_html(written))).toBe('<h1>1.0</h1><ul><li>a</li><li>b</li></ul><ul><li>c</li></ul>');
	});

	it('take a bullet of their own next to a list of the same kind', async () => {
		const { session, view } = await start('- a\n\n<!-- x -->\n\n* b\n');
		const { nodes } = view.state.schema;
		const list = nodes.bullet_list.create(
			null,
			nodes.list_item.create(null, nodes.paragraph.create(null, view.state.schema.text('c')))
		);
		view.dispatch(view.state.tr.insert(view.state.doc.child(0).nodeSize, list));
		const written = session.get_markdown();
		expect(written).toBe('- a\n\n* c\n\n<!-- x -->\n\n* b\n');
		expect(comparable_html(render_html(written))).toBe(
			'<ul><li>a</li></ul><ul><li>c</li></ul><!-- x --><ul><li>b</li></ul>'
		);
	});

	it.each([
		['keep their own markers', '* a\n* b\n\n1) c\n2) d\n', ['a', 'c'], '* **a**\n* b\n\n1) **c**\n2) d\n'],
		['keep their markers between neighbour lists', '- a\n\n* b\n\n- c\n', ['b'], '- a\n\n* **b**\n\n- c\n'],
		['stay apart when written next to a list of another marker', '* a\n* b\n\n- c\n', ['a'], '* **a**\n* b\n\n- c\n']
	])('%s', async (_name, source, bolded, expected) => {
		const { session, view } = await start(source);
		for (const text of bolded) {
			const at = position_of_text(view, text);
			view.dispatch(view.state.tr.addMark(at, at + text.length, view.state.schema.marks.strong.create()));
		}
		const written = session.get_markdown();
		expect(written).toBe(expected);
		expect(comparable_html(render_html(written))).toBe(
			comparable_html(render_html(source)).replace(/<li>(a|b|c)</g, (match, letter: string) =>
				bolded.includes(letter) ? `<li><strong>${letter}</strong><` : match
			)
		);
	});
});
