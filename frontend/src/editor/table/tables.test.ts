import { describe, expect, it } from 'vitest';
import { undo } from '@milkdown/prose/history';
import { position_of_text, type_text, use_sessions, type SessionRecord } from '../../testing/editor_session_fixture';
import { column_share, fit_widths, parse_widths_comment } from './widths';

const start = use_sessions();

const TABLE = '| a | b | c |\n| - | - | - |\n| 1 | 2 | 3 |\n';

function widths_of(record: SessionRecord): unknown[] {
	const found: unknown[] = [];
	record.view.state.doc.descendants((node) => {
		if (node.type.name === 'table') found.push(node.attrs.column_widths);
	});
	return found;
}

/** Gives every cell of the first row a box, as the page's layout would. */
function lay_out(record: SessionRecord, widths: number[]): void {
	const block = record.root.querySelector<HTMLElement>('.table-block');
	if (block === null) throw new Error('no table view');
	block.getBoundingClientRect = () =>
		new DOMRect(
			0,
			0,
			widths.reduce((a, b) => a + b, 0),
			100
		);
	const cells = Array.from(block.querySelectorAll<HTMLElement>('tr:first-child > *'));
	let left = 0;
	cells.forEach((cell, index) => {
		const rect = new DOMRect(left, 0, widths[index], 30);
		cell.getBoundingClientRect = () => rect;
		left += widths[index];
	});
}

function pointer(target: EventTarget, type: string, init: PointerEventInit): void {
	target.dispatchEvent(new PointerEvent(type, { bubbles: true, cancelable: true, pointerId: 1, ...init }));
}

/** Drags the border right of the first column by `distance` pixels. */
function drag_first_border(record: SessionRecord, distance: number): void {
	const cell = record.root.querySelector<HTMLElement>('.table-block th, .table-block td');
	if (cell === null) throw new Error('no cell');
	const right = cell.getBoundingClientRect().right;
	pointer(cell, 'pointermove', { clientX: right - 1, buttons: 0 });
	const handle = record.root.querySelector<HTMLElement>('.table-column-handle[data-active]');
	if (handle === null) throw new Error('no active handle');
	pointer(handle, 'pointerdown', { clientX: right, button: 0, buttons: 1 });
	pointer(document, 'pointermove', { clientX: right + distance, buttons: 1 });
	pointer(document, 'pointerup', { clientX: right + distance, buttons: 0 });
}

describe('the widths comment', () => {
	it.each([
		['<!-- fennowick:column-widths 30 20000 150.5 -->', [48, 10000, 151]],
		['<!--fennowick:column-widths\n  120\n  96 -->', [120, 96]],
		['<!-- fennowick:column-widths -->', null],
		['<!-- fennowick:column-widths 100 auto -->', null],
		['<!-- fennowick:column-widths 100 -5 -->', null],
		['<!-- fennowick:column-widths 1e3 -->', null],
		['<!-- Fennowick:column-widths 100 -->', null],
		['<!-- fennowick:column-widths100 -->', null]
	])('%j gives %j', (comment, expected) => {
		expect(parse_widths_comment(comment)).toEqual(expected);
	});

	it('fits a stored list to the columns with the clamped mean, and writes shares', () => {
		expect(fit_widths([100, 200, 301], 5)).toEqual([100, 200, 301, 200, 200]);
		expect(fit_widths([100, 200, 300], 2)).toEqual([100, 200]);
		expect(column_share(1, 3)).toBe('33.3333');
		expect(column_share(50, 100)).toBe('50');
	});

	it.each([
		['a top-level table', `<!-- fennowick:column-widths 160 320 96 -->\n\n${TABLE}`, [[160, 320, 96]]],
		[
			'inside a block quote',
			`> <!-- fennowick:column-widths 100 200 -->\n>\n> | a | b |\n> | - | - |\n> | 1 | 2 |\n`,
			[[100, 200]]
		],
		[
			'a later block of a list item',
			`- item\n\n  <!-- fennowick:column-widths 100 200 -->\n\n  | a | b |\n  | - | - |\n  | 1 | 2 |\n`,
			[[100, 200]]
		],
		['a paragraph between', `<!-- fennowick:column-widths 100 -->\n\nText\n\n${TABLE}`, [null]],
		['a plain table', TABLE, [null]]
	])('reads widths of %s and writes the same bytes back after an edit', async (_name, source, expected) => {
		const record = await start(`${source}\nEnd\n`);
		expect(widths_of(record)).toEqual(expected);
		type_text(record.view, '!', record.view.state.doc.content.size - 1);
		expect(record.session.get_markdown()).toBe(`${source}\nEnd!\n`);
	});

	it('reads a comment directly above the table, and keeps it there while the table is not edited', async () => {
		const record = await start(`<!-- fennowick:column-widths 160 320 96 -->\n${TABLE}\nEnd\n`);
		expect(widths_of(record)).toEqual([[160, 320, 96]]);
		type_text(record.view, '!', record.view.state.doc.content.size - 1);
		expect(record.session.get_markdown()).toBe(`<!-- fennowick:column-widths 160 320 96 -->\n${TABLE}\nEnd!\n`);
	});

	it('keeps the earlier of two comments as a comment', async () => {
		const source = `<!-- fennowick:column-widths 50 50 50 -->\n\n<!-- fennowick:column-widths 60 70 80 -->\n\n${TABLE}`;
		const record = await start(source);
		expect(widths_of(record)).toEqual([[60, 70, 80]]);
		type_text(record.view, 'x', position_of_text(record.view, 'a') + 1);
		expect(record.session.get_markdown()).toContain('<!-- fennowick:column-widths 50 50 50 -->');
		expect(record.session.get_markdown()).toContain('<!-- fennowick:column-widths 60 70 80 -->\n\n| ax |');
	});
});

describe('the table view', () => {
	it('sizes the columns from the stored widths, the missing ones with the mean', async () => {
		const record = await start(
			'<!-- fennowick:column-widths 100 200 300 -->\n\n| a | b | c | d | e |\n| - | - | - | - | - |\n'
		);
		const block = record.root.querySelector<HTMLElement>('.table-block');
		expect(block?.hasAttribute('data-sized')).toBe(true);
		expect(block?.style.getPropertyValue('--table-width')).toBe('1000px');
		const cols = Array.from(block?.querySelectorAll<HTMLElement>('col') ?? []);
		expect(cols.map((col) => col.style.getPropertyValue('--column-width'))).toEqual([
			'100px',
			'200px',
			'300px',
			'200px',
			'200px'
		]);
		expect(cols[0].style.getPropertyValue('--column-share')).toBe('10%');
		expect(record.session.get_markdown()).toContain('column-widths 100 200 300 -->');
	});

	it('stores a drag as one undo step with every column, and writes the comment', async () => {
		const record = await start(`Text\n\n${TABLE}`);
		lay_out(record, [100, 150, 200]);
		type_text(record.view, '!', 5);
		drag_first_border(record, 40);
		expect(widths_of(record)).toEqual([[140, 150, 200]]);
		expect(record.session.get_markdown()).toBe(`Text!\n\n<!-- fennowick:column-widths 140 150 200 -->\n\n${TABLE}`);
		undo(record.view.state, record.view.dispatch);
		expect(widths_of(record)).toEqual([null]);
		expect(record.session.get_markdown()).toBe(`Text!\n\n${TABLE}`);
	});

	it('stores nothing for a drag back to the start, and stops at the narrowest width', async () => {
		const record = await start(TABLE);
		lay_out(record, [100, 150, 200]);
		drag_first_border(record, 0);
		expect(widths_of(record)).toEqual([null]);
		expect(record.session.is_dirty()).toBe(false);
		drag_first_border(record, -500);
		expect(widths_of(record)).toEqual([[48, 150, 200]]);
	});

	it('resets stored widths through the session, and ignores a bad position or a table without widths', async () => {
		const record = await start(`<!-- fennowick:column-widths 100 200 300 -->\n\n${TABLE}\n${TABLE}`);
		for (const position of [-1, 1.5, 1_000_000, 1]) record.session.reset_table_column_widths(position);
		expect(widths_of(record)).toEqual([[100, 200, 300], null]);
		record.session.reset_table_column_widths(0);
		expect(widths_of(record)).toEqual([null, null]);
		expect(record.session.get_markdown()).not.toContain('column-widths');
	});

	it('shows the reset button only for a table with widths, and hides it while read-only', async () => {
		const record = await start(`<!-- fennowick:column-widths 100 200 300 -->\n\n${TABLE}\n${TABLE}`);
		const buttons = () =>
			Array.from(record.root.querySelectorAll<HTMLButtonElement>('.table-width-reset')).map((button) => button.hidden);
		expect(buttons()).toEqual([false, true]);
		record.view.setProps({ editable: () => false });
		expect(buttons()).toEqual([true, true]);
		record.root.querySelector<HTMLButtonElement>('.table-width-reset')?.click();
		expect(widths_of(record)[0]).toEqual([100, 200, 300]);
		record.view.setProps({ editable: () => true });
		record.root.querySelector<HTMLButtonElement>('.table-width-reset')?.click();
		expect(widths_of(record)[0]).toBeNull();
	});
});

describe('column alignment', () => {
	const alignments = (record: SessionRecord) =>
		record.view.state.doc.firstChild?.content.content.map((row) =>
			row.content.content.map((cell) => cell.attrs.alignment)
		);

	it.each([
		['a row added to a short table', 2],
		['a row added to a long table', 200]
	])('gives the cells of %s the header alignment', async (_name, rows) => {
		const body = '| 1 | 2 | 3 |\n'.repeat(rows);
		const record = await start(`| a | b | c |\n| :-: | --: | - |\n${body}`);
		const { view } = record;
		const { table_row, table_cell, paragraph } = view.state.schema.nodes;
		const row = table_row.create(
			null,
			[1, 2, 3].map(() => table_cell.create({ alignment: 'left' }, paragraph.create()))
		);
		const table = view.state.doc.firstChild;
		if (table === null) throw new Error('no table');
		view.dispatch(view.state.tr.insert(table.nodeSize - 1, row));
		const found = alignments(record);
		expect(found).toHaveLength(rows + 2);
		for (const cells of found ?? []) expect(cells).toEqual(['center', 'right', null]);
	});
});
