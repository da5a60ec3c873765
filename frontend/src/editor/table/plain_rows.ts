// Reading a large GFM table without running every row through the Markdown parser. The parser's
// table rule costs about half a millisecond per row, so a pasted table of thousands of rows took
// seconds; a row whose cells hold plain words only is built here in microseconds, and every other
// row still goes through the parser, in a small table with the same header, so it reads exactly
// as it would in place.
import type { Node, Schema } from '@milkdown/prose/model';

/** Text that no inline rule of the editor's Markdown can change: letters, digits, blanks and calm punctuation. */
const PLAIN_CELL = /^[\p{L}\p{N} .,;'"()%?=+/-]*$/u;
const AUTOLINK_START = /www\./i;
const DELIMITER_CELL = /^:?-+:?$/;

type Alignment = 'left' | 'right' | 'center' | null;

function split_cells(line: string): string[] {
	return line
		.slice(1, -1)
		.split('|')
		.map((cell) => cell.trim());
}

/** The cells of a row of the table's width that holds plain text only, or null. */
function plain_cells(line: string, columns: number): string[] | null {
	const inner = line.slice(1, -1);
	if (!PLAIN_CELL.test(inner.replaceAll('|', '')) || AUTOLINK_START.test(inner)) return null;
	const cells = split_cells(line);
	return cells.length === columns ? cells : null;
}

function alignment_of(cell: string): Alignment {
	const left = cell.startsWith(':');
	const right = cell.endsWith(':');
	if (left && right) return 'center';
	if (left) return 'left';
	if (right) return 'right';
	return null;
}

/**
 * The table node of a text that is one GFM table with a pipe at both ends of every line, or null
 * when the text is anything else. `parse` reads Markdown as the editor does.
 */
export function read_piped_table(text: string, schema: Schema, parse: (markdown: string) => Node): Node | null {
	const lines = text.endsWith('\n') ? text.slice(0, -1).split('\n') : text.split('\n');
	if (lines.length < 3 || lines.some((line) => line.length < 2 || line[0] !== '|' || !line.endsWith('|'))) return null;
	const delimiter = split_cells(lines[1]);
	if (!delimiter.every((cell) => DELIMITER_CELL.test(cell))) return null;
	const alignments = delimiter.map(alignment_of);
	const body = lines.slice(2);
	const plain = body.map((line) => plain_cells(line, delimiter.length));
	const others = body.filter((_, index) => plain[index] === null);
	// The parser reads the header, and the rows that are not plain, in a table of their own.
	const filler = others.length > 0 ? others : ['|' + ' |'.repeat(delimiter.length)];
	const sample = parse([lines[0], lines[1], ...filler].join('\n'));
	const parsed = sample.childCount === 1 ? sample.firstChild : null;
	if (parsed?.type !== schema.nodes.table || parsed.childCount !== 1 + filler.length) return null;
	if (parsed.child(0).childCount !== delimiter.length) return null;
	const { table_row, table_cell, paragraph } = schema.nodes;
	if (table_row === undefined || table_cell === undefined || paragraph === undefined) return null;
	const row_of = (cells: string[]) =>
		table_row.create(
			null,
			cells.map((value, index) => {
				const content = value === '' ? null : schema.text(value);
				return table_cell.create({ alignment: alignments[index] }, paragraph.create(null, content));
			})
		);
	const rows: Node[] = [parsed.child(0)];
	let next_parsed = 1;
	for (const cells of plain) rows.push(cells === null ? parsed.child(next_parsed++) : row_of(cells));
	return parsed.type.create(parsed.attrs, rows);
}
