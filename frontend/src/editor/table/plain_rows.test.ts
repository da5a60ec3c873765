import { describe, expect, it } from 'vitest';
import type { Node } from '@milkdown/prose/model';
import { use_sessions } from '../../testing/editor_session_fixture';
import { read_piped_table } from './plain_rows';

const start = use_sessions();

/** The editor's own Markdown reading, and the texts it was asked to read. */
async function editor_parser() {
	const record = await start('');
	const asked: string[] = [];
	const parse = (markdown: string): Node => {
		asked.push(markdown);
		record.session.set_markdown(markdown);
		return record.view.state.doc;
	};
	/** A node as the editor holds it once it is the whole document (the table plugins may mend it). */
	const held = (node: Node): Node | null => {
		const { view } = record;
		view.dispatch(view.state.tr.replaceWith(0, view.state.doc.content.size, node));
		return view.state.doc.firstChild;
	};
	return { parse, asked, held, schema: record.view.state.schema };
}

const many_rows = (count: number) =>
	Array.from({ length: count }, (_, index) => `| ${index + 1} | item number ${index + 1} | ${index % 97} |`).join('\n');

describe('reading a piped table row by row', () => {
	it.each([
		['plain rows', `| id | name | count |\n| --- | --- | --- |\n${many_rows(40)}\n`],
		['alignments', '| a | b | c | d |\n| :--- | ---: | :-: | - |\n| 1 | 2 | 3 | 4 |\n'],
		['empty cells, and a row with fewer cells', '| a | b |\n| --- | --- |\n|  | x |\n| 1 |\n| 2 | |\n'],
		['blanks inside cells', '| a | b |\n| --- | --- |\n| two  spaces | x |\n'],
		[
			'rows the parser must read, among plain ones',
			'| a | b |\n| --- | --- |\n| **bold** | 1 |\n| plain | 2 |\n| `co\\|de` | x \\| y |\n| [l](x.md) | www.example.com |\n| :tada: 😀 | a_b_ |\n| last | 3 |\n'
		],
		['a header the parser must read', '| *a* | `b` |\n| --- | --- |\n| 1 | 2 |\n'],
		['no line break at the end', '| a | b |\n| --- | --- |\n| 1 | 2 |']
	])('reads %s as the parser does', async (_name, text) => {
		const { parse, held, schema } = await editor_parser();
		const expected = parse(text).firstChild?.toJSON();
		const table = read_piped_table(text, schema, parse);
		expect(table).not.toBeNull();
		expect(held(table as Node)?.toJSON()).toEqual(expected);
	});

	it('hands the parser only the header and the rows that are not plain', async () => {
		const { parse, asked, schema } = await editor_parser();
		const text = `| id | name | count |\n| --- | --- | --- |\n${many_rows(500)}\n| *x* | 2 | 3 |\n`;
		expect(read_piped_table(text, schema, parse)?.childCount).toBe(502);
		expect(asked).toEqual(['| id | name | count |\n| --- | --- | --- |\n| *x* | 2 | 3 |']);
	});

	it.each([
		['a paragraph', 'just words\n'],
		['a line without its closing pipe', '| a | b |\n| --- | --- |\n| 1 | 2\n'],
		['no delimiter row', '| a | b |\n| 1 | 2 |\n| 3 | 4 |\n'],
		['a header of another width', '| a | b | c |\n| --- | --- |\n| 1 | 2 |\n'],
		['only a header', '| a | b |\n| --- | --- |\n']
	])('leaves %s to the parser', async (_name, text) => {
		const { parse, schema } = await editor_parser();
		expect(read_piped_table(text, schema, parse)).toBeNull();
	});
});
