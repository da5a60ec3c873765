// Finding tables drawn with box-drawing characters in pasted text, and putting their Markdown back.

export interface BoxTableBlock {
	/** Start of the block's first line in the pasted text. */
	from: number;
	/** End of its last line, line break included. */
	to: number;
	/** The block's lines without their prefix, line breaks kept. */
	source: string;
	/** The quotation and indentation prefix its lines share, when there is one. */
	prefix?: string;
}

export interface SourceRange {
	start: number;
	end: number;
}

interface SyntaxNode {
	type: string;
	position?: { start: { offset?: number }; end: { offset?: number } };
	children?: SyntaxNode[];
}

const BOX_VERTICALS = ['│', '┃', '║'];
const PREFIX = /^(?:[ \t]|>[ \t]?)*/;
const RULE_CHARACTERS = /^[\s\u2500-\u257F+=:-]*$/;
const RULE_MARK = /[\u2500-\u257F+]/;
const PROTECTED = new Set(['code', 'yaml', 'toml', 'table']);

export function has_box_verticals(text: string): boolean {
	return BOX_VERTICALS.some((vertical) => text.includes(vertical));
}

function range_of(node: SyntaxNode): SourceRange | null {
	const start = node.position?.start.offset;
	const end = node.position?.end.offset;
	return start === undefined || end === undefined ? null : { start, end };
}

/** Where the text holds code, front matter, GFM tables and block HTML: no box table is looked for there. */
export function protected_ranges(tree: unknown, text: string): SourceRange[] {
	const ranges: SourceRange[] = [];
	const visit = (node: SyntaxNode, in_paragraph: boolean) => {
		const range = range_of(node);
		const guarded =
			PROTECTED.has(node.type) ||
			(node.type === 'html' && !in_paragraph) ||
			(node.type === 'inlineCode' && range !== null && text.slice(range.start, range.end).includes('\n'));
		if (guarded && range !== null) {
			ranges.push(range);
			return;
		}
		for (const child of node.children ?? []) visit(child, in_paragraph || node.type === 'paragraph');
	};
	visit(tree as SyntaxNode, false);
	return ranges;
}

/** A line that begins with a box-drawing character and holds nothing that could open or end Markdown syntax. */
const INERT_LINE = /^[\u2500-\u257F][^`<>|\]?\\&]*$/;

/**
 * The protected ranges of a text, from a parse of a shorter text: each run of consecutive inert
 * lines with one prefix is read as a single line (none of them can open, continue differently or
 * end a construct), and the ranges found are mapped back onto the whole runs.
 */
export function protected_ranges_of(text: string, parse: (markdown: string) => unknown): SourceRange[] {
	// Per line of the shorter text: its start there, and the start and end of what it stands for.
	const starts: number[] = [];
	const spans: SourceRange[] = [];
	let short = '';
	let run_prefix: string | null = null;
	let start = 0;
	while (start < text.length) {
		const break_at = text.indexOf('\n', start);
		const end = break_at < 0 ? text.length : break_at + 1;
		const body = text.slice(start, end).replace(/\r?\n$/, '');
		const prefix = PREFIX.exec(body)?.[0] ?? '';
		const inert = INERT_LINE.test(body.slice(prefix.length));
		if (inert && run_prefix === prefix && spans.length > 0) spans[spans.length - 1].end = end;
		else {
			starts.push(short.length);
			spans.push({ start, end });
			short += inert ? `${prefix}\u2502${text.slice(start + body.length, end)}` : text.slice(start, end);
		}
		run_prefix = inert ? prefix : null;
		start = end;
	}
	starts.push(short.length);
	if (short.length === text.length) return protected_ranges(parse(text), text);
	const line_of = (offset: number) => {
		let low = 0;
		let high = spans.length - 1;
		while (low < high) {
			const middle = (low + high + 1) >> 1;
			if (starts[middle] <= offset) low = middle;
			else high = middle - 1;
		}
		return low;
	};
	const back = (offset: number, is_end: boolean): number => {
		if (offset >= short.length) return text.length;
		const line = line_of(offset);
		const span = spans[line];
		const column = offset - starts[line];
		if (column === 0) return span.start;
		// Inside a line that stands for a run: the whole run.
		if (starts[line + 1] - starts[line] !== span.end - span.start) return is_end ? span.end : span.start;
		return span.start + column;
	};
	return protected_ranges(parse(short), short).map((range) => ({
		start: back(range.start, false),
		end: back(range.end, true)
	}));
}

function is_box_row(rest: string): boolean {
	const trimmed = rest.trim();
	if (trimmed.length < 2) return false;
	const first = trimmed[0];
	return BOX_VERTICALS.includes(first) && trimmed.endsWith(first);
}

function is_rule_candidate(rest: string): boolean {
	return RULE_MARK.test(rest) && RULE_CHARACTERS.test(rest);
}

/** The runs of box rows and rule lines that share a prefix and lie outside the protected ranges. */
export function find_box_table_blocks(text: string, guarded: readonly SourceRange[]): BoxTableBlock[] {
	const blocks: BoxTableBlock[] = [];
	let current: (BoxTableBlock & { rows: number; line_prefix: string }) | null = null;
	const finish = () => {
		if (current !== null && current.rows > 0) {
			const { from, to, source, line_prefix } = current;
			blocks.push(line_prefix === '' ? { from, to, source } : { from, to, source, prefix: line_prefix });
		}
		current = null;
	};
	let start = 0;
	while (start < text.length) {
		const break_at = text.indexOf('\n', start);
		const end = break_at < 0 ? text.length : break_at + 1;
		const line = text.slice(start, end);
		const body = line.replace(/\r?\n$/, '');
		const prefix = PREFIX.exec(body)?.[0] ?? '';
		const rest = body.slice(prefix.length);
		const row = is_box_row(rest);
		const overlaps = guarded.some((range) => range.start < end && range.end > start);
		if (overlaps || (!row && !is_rule_candidate(rest))) finish();
		else {
			if (current !== null && current.line_prefix !== prefix) finish();
			if (current === null) current = { from: start, to: end, source: '', rows: 0, line_prefix: prefix };
			current.to = end;
			current.source += line.slice(prefix.length);
			if (row) current.rows += 1;
		}
		start = end;
	}
	finish();
	return blocks;
}

function ends_with_empty_line(text: string): boolean {
	const lines = text.split('\n');
	// The text ends with a line break: the line before it is the last one.
	const last = text.endsWith('\n') ? lines[lines.length - 2] : lines[lines.length - 1];
	return last !== undefined && last.replace(/[\s>]/g, '') === '';
}

/** The pasted text with each converted block in its block's place, its prefix before every line. */
export function splice_converted(text: string, blocks: readonly BoxTableBlock[], converted: readonly string[]): string {
	if (converted.length !== blocks.length) return text;
	let out = '';
	let cursor = 0;
	blocks.forEach((block, index) => {
		out += text.slice(cursor, block.from);
		cursor = block.to;
		const result = converted[index];
		if (result === block.source) {
			out += text.slice(block.from, block.to);
			return;
		}
		const prefix = block.prefix ?? '';
		const separator = `${prefix.trimEnd()}\n`;
		if (out !== '' && !ends_with_empty_line(out)) out += separator;
		let table = result
			.split('\n')
			.map((line) => (line === '' ? line : prefix + line))
			.join('\n');
		if (block.to < text.length && text[block.to] !== '\n' && text[block.to] !== '\r') {
			if (!table.endsWith('\n')) table += '\n';
			table += separator;
		}
		out += table;
	});
	return out + text.slice(cursor);
}
