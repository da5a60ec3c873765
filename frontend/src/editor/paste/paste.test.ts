import { describe, expect, it } from 'vitest';
import { undo } from '@milkdown/prose/history';
import { Slice } from '@milkdown/prose/model';
import { TextSelection } from '@milkdown/prose/state';
import type { EditorView } from '@milkdown/prose/view';
import { position_of_text, press, type_text, use_sessions } from '../../testing/editor_session_fixture';
import type { UnicodeTablesPort } from '../editor_types';
import remarkFrontmatter from 'remark-frontmatter';
import remarkGfm from 'remark-gfm';
import remarkParse from 'remark-parse';
import { unified } from 'unified';
import { find_box_table_blocks, protected_ranges, protected_ranges_of, splice_converted } from './box_tables';
import { looks_like_markdown, paste_key } from './paste';

const start = use_sessions();

const BOX = '┌───┬───┐\n│ a │ b │\n├───┼───┤\n│ 1 │ 2 │\n└───┴───┘\n';
const CONVERTED = '| a | b |\n| --- | --- |\n| 1 | 2 |\n';

function paste_event(data: Record<string, string>): ClipboardEvent {
	const event = new Event('paste', { bubbles: true, cancelable: true });
	Object.defineProperty(event, 'clipboardData', {
		value: { types: Object.keys(data), getData: (type: string) => data[type] ?? '', files: [], items: [] }
	});
	return event as ClipboardEvent;
}

/** A paste as the page delivers it; true when the editor took it over from the browser. */
function paste(view: EditorView, data: Record<string, string>): boolean {
	const event = paste_event(data);
	view.dom.dispatchEvent(event);
	return event.defaultPrevented;
}

/** Whether the paste handling takes a paste over (false leaves it to the framework). */
function handled(view: EditorView, data: Record<string, string>): boolean {
	const event = paste_event(data);
	const plugin = paste_key.get(view.state);
	if (plugin === undefined) throw new Error('no paste handling');
	return plugin.props.handlePaste?.call(plugin, view, event, Slice.empty) === true;
}

/** A converter that answers only when told to, with each box table turned into `CONVERTED`. */
function slow_port() {
	const calls: { tables: string[]; answer: (tables?: string[]) => void; fail: () => void }[] = [];
	const port: UnicodeTablesPort = {
		convert_unicode_tables: (tables) =>
			new Promise((resolve, reject) => {
				calls.push({
					tables,
					answer: (answer = tables.map(() => CONVERTED)) => resolve(answer),
					fail: () => reject(new Error('command failed'))
				});
			})
	};
	return { port, calls };
}

async function settled(view: EditorView): Promise<void> {
	for (let round = 0; round < 20 && (paste_key.getState(view.state) ?? []).length > 0; round += 1)
		await new Promise((resolve) => setTimeout(resolve, 0));
}

describe('what looks like Markdown', () => {
	it.each([
		['# Title', true],
		['   ## Indented', true],
		['- item', true],
		['12. item', true],
		['```js', true],
		['> quoted', true],
		['see [the docs](x.md)', true],
		['![pic](a.png)', true],
		['run `make`', true],
		['**bold**', true],
		['*it*', true],
		['__bold__', true],
		['_it_', true],
		['plain words, nothing more', false],
		['2 * 3 * 4', false],
		['#hashtag', false],
		['   ', false]
	])('%j → %s', (text, expected) => {
		expect(looks_like_markdown(text)).toBe(expected);
	});
});

describe('finding box tables in pasted text', () => {
	it('finds the blocks with their prefixes and leaves code, HTML and GFM tables alone', () => {
		const quoted = `> ${BOX.trimEnd().replaceAll('\n', '\n> ')}\n`;
		const text = `Intro\n${BOX}\n${quoted}\n\`\`\`\n│ x │ y │\n\`\`\`\n\n<div>\n│ h │ t │\n</div>\n\n| g | f |\n| - | - |\n\n  │ i │ j │\n`;
		const tree = unified().use(remarkParse).use(remarkGfm).parse(text);
		const blocks = find_box_table_blocks(text, protected_ranges(tree, text));
		expect(blocks.map((block) => [block.prefix ?? '', block.source])).toEqual([
			['', BOX],
			['> ', BOX],
			['  ', '│ i │ j │\n']
		]);
		expect(text.slice(blocks[1].from, blocks[1].to)).toBe(quoted);
	});

	const remark = unified().use(remarkParse).use(remarkGfm).use(remarkFrontmatter, ['yaml', 'toml']);
	const ROWS = '│ a │ b │\n│ c │ d │\n│ e │ f │\n';
	it.each([
		['the mixed text above', `Intro\n${BOX}\n\`\`\`\n${ROWS}\`\`\`\n\n<div>\n${ROWS}</div>\n`],
		[
			'a fence, an HTML comment that ends on a row, a row with a pipe',
			`\`\`\`\n${ROWS}\`\`\`\n<!--\n${ROWS}│ --> │\n${ROWS}\n${ROWS}│ x | y │\n`
		],
		['inline code across rows, after a GFM table', `A \`code\n${ROWS}\` b\n\n| g | f |\n| - | - |\n${ROWS}\n${BOX}`],
		[
			'indented code, lists and quotes with lazy lines',
			`    ${ROWS.replaceAll('\n', '\n    ')}\n- item\n  ${ROWS.replaceAll('\n', '\n  ')}\n> quote\n${ROWS}`
		],
		['front matter', `---\n${ROWS}---\n${BOX}`],
		['many rows with rules between', `${ROWS}├───┼───┤\n${ROWS}`.repeat(30)]
	])('guards the same lines as a parse of the whole text: %s', (_name, text) => {
		const whole = find_box_table_blocks(text, protected_ranges(remark.parse(text), text));
		expect(
			find_box_table_blocks(
				text,
				protected_ranges_of(text, (markdown) => remark.parse(markdown))
			)
		).toEqual(whole);
	});

	it('reads a long run of rows as one line', () => {
		const asked: string[] = [];
		const text = `Intro\n${ROWS.repeat(500)}`;
		protected_ranges_of(text, (markdown) => (asked.push(markdown), remark.parse(markdown)));
		expect(asked).toEqual(['Intro\n│\n']);
	});

	it.each([
		['between paragraphs, with separating empty lines', `Before\n${BOX}After\n`, `Before\n\n${CONVERTED}\nAfter\n`],
		['alone', BOX, CONVERTED],
		[
			'in a block quote, each line keeps its marker',
			`> Quoted\n> │ a │ b │\n> │ 1 │ 2 │\n> More\n`,
			`> Quoted\n>\n> | a | b |\n> | --- | --- |\n> | 1 | 2 |\n>\n> More\n`
		]
	])('splices a converted table %s', (_name, text, expected) => {
		const blocks = find_box_table_blocks(text, []);
		expect(blocks).toHaveLength(1);
		expect(splice_converted(text, blocks, [CONVERTED])).toBe(expected);
	});

	it('keeps the text when a block comes back unchanged or the counts differ', () => {
		const text = `Before\n${BOX}`;
		const blocks = find_box_table_blocks(text, []);
		expect(splice_converted(text, blocks, [blocks[0].source])).toBe(text);
		expect(splice_converted(text, blocks, [])).toBe(text);
	});
});

describe('pasting into the editor', () => {
	it('reads pasted Markdown from a plain-text source as Markdown', async () => {
		const record = await start('');
		expect(paste(record.view, { 'text/plain': '# Title\n\n- one\n- two\n' })).toBe(true);
		expect(record.session.get_markdown()).toBe('# Title\n\n- one\n- two\n');
	});

	it.each([
		['plain prose', { 'text/plain': 'just words' }],
		['a code editor', { 'text/plain': '# not a heading', 'vscode-editor-data': '{}' }],
		['nothing', { 'text/plain': '   ' }]
	])('leaves a paste of %s to the framework', async (_name, data) => {
		const record = await start('');
		expect(handled(record.view, data)).toBe(false);
	});

	it.each([
		['a space before', ' pasted words', 'One two pasted words three.\n'],
		['a space after', 'pasted words ', 'One twopasted words  three.\n'],
		['spaces round Markdown', ' a `code` span ', 'One two a `code` span  three.\n'],
		['a tab before', '\tword', 'One two\tword three.\n'],
		['no blank to start a line', ' pasted ', 'pasted One two three.\n', ''],
		['no blank to end a line', ' pasted ', 'One two three. pasted\n', '.']
	])('pastes a line of text with %s', async (_name, text, expected, after = 'two') => {
		const record = await start('One two three.\n');
		const at =
			after === '' ? position_of_text(record.view, 'One') : position_of_text(record.view, after) + after.length;
		record.view.dispatch(record.view.state.tr.setSelection(TextSelection.create(record.view.state.doc, at)));
		paste(record.view, { 'text/plain': text });
		expect(record.session.get_markdown()).toBe(expected);
	});

	it('leaves a paste into a code block to the framework', async () => {
		const record = await start('```\ncode\n```\n');
		record.view.dispatch(record.view.state.tr.setSelection(TextSelection.create(record.view.state.doc, 2)));
		expect(handled(record.view, { 'text/plain': '# Title' })).toBe(false);
	});

	it('pastes a box table as a Markdown table once the converter answers', async () => {
		const { port, calls } = slow_port();
		const record = await start('Start\n', { options: { unicode_tables: port } });
		type_text(record.view, 'x', 6);
		expect(paste(record.view, { 'text/plain': `Output:\n${BOX}` })).toBe(true);
		expect(calls.map((call) => call.tables)).toEqual([[BOX]]);
		expect(record.session.get_markdown()).toBe('Startx\n');
		calls[0].answer();
		await settled(record.view);
		expect(record.session.get_markdown()).toBe('StartxOutput:\n\n| a | b |\n| - | - |\n| 1 | 2 |\n');
	});

	it.each([
		['with text before and after', 'Before\n', 'After\n', CONVERTED],
		['alone', '', '', `| id | n |\n| :-- | --: |\n${'| 1 | one |\n'.repeat(50)}`],
		[
			'with rows of another width and inline Markdown',
			'# Out\n',
			'',
			'| a | b |\n| - | - |\n| 1 | 2 | 3 |\n| **b** | `c` |\n| x |\n'
		],
		[
			'ending without a line break, before a line of text',
			'x\n',
			'fennowickpastedtable0\n',
			'| a | b |\n| - | - |\n| 1 | 2 |'
		],
		['in a list', '- item\n', '', CONVERTED]
	])('pastes a converted table %s as the spliced text pasted as Markdown', async (_name, before, after, converted) => {
		const { port, calls } = slow_port();
		const record = await start('', { options: { unicode_tables: port } });
		const text = `${before}${BOX}${after}`;
		paste(record.view, { 'text/plain': text });
		calls[0].answer([converted]);
		await settled(record.view);
		const expected = await start('');
		paste(expected.view, { 'text/markdown': splice_converted(text, find_box_table_blocks(text, []), [converted]) });
		expect(record.view.state.doc.toJSON()).toEqual(expected.view.state.doc.toJSON());
	});

	it.each([
		['into the empty paragraph after a line', 'Start\n', 'Start', 'Start\n\n| a | b |\n| - | - |\n| 1 | 2 |\n'],
		['before the text of a paragraph', 'Start\n', '', '| a | b |\n| - | - |\n| 1 | 2 |\n\nStart\n'],
		['inside the text of a paragraph', 'Start\n', 'St', 'St\n\n| a | b |\n| - | - |\n| 1 | 2 |\n\nart\n']
	])(
		'pastes a table %s as a block of its own, the text kept out of its cells',
		async (_name, source, caret_after, expected) => {
			const pastes: Record<string, string>[] = [
				{ 'text/plain': BOX },
				{ 'text/markdown': '| a | b |\n| - | - |\n| 1 | 2 |\n' },
				{ 'text/html': `<p>${BOX.trimEnd().replaceAll('\n', '<br>')}</p>`, 'text/plain': BOX }
			];
			for (const data of pastes) {
				const { port, calls } = slow_port();
				const record = await start(source, { options: { unicode_tables: port } });
				const { view } = record;
				view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, 1 + caret_after.length)));
				if (caret_after === 'Start') expect(press(view, 'Enter')).toBe(true);
				paste(view, data);
				calls[0]?.answer();
				await settled(view);
				expect(record.session.get_markdown()).toBe(expected);
			}
		}
	);

	const HTML_BOX = BOX.trimEnd().replaceAll('\n', '<br>');
	it('replaces a box table inside an HTML-only paste and keeps the rest of its formatting', async () => {
		const { port, calls } = slow_port();
		const record = await start('', { options: { unicode_tables: port } });
		const html = `<p>Output:</p><p>${HTML_BOX}</p><p><strong>After</strong> it</p>`;
		expect(paste(record.view, { 'text/html': html, 'text/plain': `Output:\n${BOX}After it\n` })).toBe(true);
		calls[0].answer();
		await settled(record.view);
		expect(record.session.get_markdown()).toBe('Output:\n\n| a | b |\n| - | - |\n| 1 | 2 |\n\n**After** it\n');
	});

	it('keeps a list item opening with a paragraph when its table is replaced', async () => {
		const { port, calls } = slow_port();
		const record = await start('', { options: { unicode_tables: port } });
		paste(record.view, { 'text/html': `<ul><li><p>${HTML_BOX}</p></li></ul>`, 'text/plain': BOX });
		calls[0].answer();
		await settled(record.view);
		const item = record.view.state.doc.firstChild?.firstChild;
		expect(item?.type.name).toBe('list_item');
		expect(item?.content.content.map((node) => [node.type.name, node.textContent])).toEqual([
			['paragraph', ''],
			['table', 'ab12']
		]);
	});

	it.each([
		['in preformatted text', `<pre>${BOX}</pre>`, BOX, 'code_block'],
		['twice in the HTML, once in the text', `<p>${HTML_BOX}</p><p>${HTML_BOX}</p>`, BOX, 'paragraph'],
		['missing from the HTML', '<p>Something else</p>', BOX, 'paragraph'],
		['right beside more box drawing', `<p>${HTML_BOX} ┌──┐</p>`, BOX, 'paragraph']
	])('pastes an HTML-only paste with a box table %s as it came', async (_name, html, text, first) => {
		const { port, calls } = slow_port();
		const record = await start('', { options: { unicode_tables: port } });
		const before = await start('');
		paste(before.view, { 'text/html': html, 'text/plain': text });
		paste(record.view, { 'text/html': html, 'text/plain': text });
		// Code in the slice leaves the paste to the framework before any conversion.
		calls[0]?.answer();
		await settled(record.view);
		expect(record.view.state.doc.firstChild?.type.name).toBe(first);
		expect(record.view.state.doc.toJSON()).toEqual(before.view.state.doc.toJSON());
	});

	it('pastes nothing when the paste is undone, or its target deleted, before the converter answers', async () => {
		const { port, calls } = slow_port();
		const record = await start('Start\n', { options: { unicode_tables: port } });
		type_text(record.view, 'x', 6);
		paste(record.view, { 'text/plain': BOX });
		undo(record.view.state, record.view.dispatch);
		const after_undo = record.session.get_markdown();
		calls[0].answer();
		await settled(record.view);
		expect(record.session.get_markdown()).toBe(after_undo);

		const view = record.view;
		view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, 1, 4)));
		paste(view, { 'text/plain': BOX });
		view.dispatch(view.state.tr.delete(2, 5));
		calls[1].answer();
		await settled(view);
		expect(record.session.get_markdown()).not.toContain('| a |');
	});

	it('applies two pastes in paste order at one place, even when the second answer comes first', async () => {
		const { port, calls } = slow_port();
		const record = await start('End\n', { options: { unicode_tables: port } });
		record.view.dispatch(record.view.state.tr.setSelection(TextSelection.create(record.view.state.doc, 1)));
		paste(record.view, { 'text/plain': BOX });
		paste(record.view, { 'text/plain': BOX.replace('a', 'c') });
		calls[1].answer(['| c | b |\n| --- | --- |\n| 1 | 2 |\n']);
		calls[0].answer();
		await settled(record.view);
		const written = record.session.get_markdown();
		expect(written.indexOf('| a |')).toBeGreaterThanOrEqual(0);
		expect(written.indexOf('| a |')).toBeLessThan(written.indexOf('| c |'));
		expect(written).toContain('End');
	});

	it('pastes the text as it came when the converter fails', async () => {
		const { port, calls } = slow_port();
		const record = await start('', { options: { unicode_tables: port } });
		paste(record.view, { 'text/plain': `# Heading\n${BOX}` });
		calls[0].fail();
		await settled(record.view);
		expect(record.session.get_markdown()).toContain('# Heading');
		expect(record.session.get_markdown()).toContain('│ a │ b │');
	});
});
