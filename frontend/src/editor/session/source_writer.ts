import type { Node } from '@milkdown/prose/model';
import type { SourceSpan } from './source_spans';

/**
 * A text and the top-level blocks read from it (or written as it), each with its range in the
 * text. Neighbouring blocks that share one span object are one unit: written or changed together.
 */
export interface SourceBase {
	readonly text: string;
	readonly blocks: readonly Node[];
	readonly spans: readonly SourceSpan[];
}

/** List markers for the serializer where they differ from its own. */
export interface ListMarkers {
	bullet?: '*' | '+' | '-';
	bullet_ordered?: '.' | ')';
}

export interface SourceWriteTools {
	/** The serializer's Markdown of these blocks as a document of their own, with "\n" line ends. */
	serialise(blocks: readonly Node[], markers?: ListMarkers): string;
	/** The serializer's own bullet. */
	bullet: '*' | '-';
	/** The document the editor's parser reads from a text; throws when it cannot. */
	parse(text: string): Node;
	line_end: '\n' | '\r\n';
}

export interface SourceWrite {
	text: string;
	base: SourceBase;
}

interface Unit {
	blocks: Node[];
	span: SourceSpan;
}

/** A unit of the base found unchanged in the document, at `at` among the document's blocks. */
interface Anchor {
	unit: number;
	at: number;
}

// Blocks after which a following block written without a blank line between could join them.
const ENDS_ITSELF = new Set(['heading', 'code_block', 'hr', 'frontmatter']);
// How far the text around an edit is compared when the edit is placed into a block's own text.
const CONTEXT = 64;
const MAX_PLACEMENTS = 4;

function units_of(base: SourceBase): Unit[] {
	const units: Unit[] = [];
	base.blocks.forEach((block, i) => {
		const span = base.spans[i];
		const last = units[units.length - 1];
		if (last !== undefined && last.span === span) last.blocks.push(block);
		else units.push({ blocks: [block], span });
	});
	return units;
}

function same_blocks(blocks: readonly Node[], doc: Node, at: number, equal: boolean): boolean {
	if (at + blocks.length > doc.childCount) return false;
	return blocks.every((block, k) => {
		const child = doc.child(at + k);
		return child === block || (equal && child.eq(block));
	});
}

/** The base's units that stand unchanged in the document, in order, found by identity and then by equality around the changes. */
function anchors_of(doc: Node, units: Unit[]): Anchor[] {
	const unit_of = new Map<Node, number>();
	units.forEach((unit, u) => unit_of.set(unit.blocks[0], u));
	const found: Anchor[] = [];
	let last = -1;
	for (let at = 0; at < doc.childCount;) {
		const u = unit_of.get(doc.child(at));
		if (u !== undefined && u > last && same_blocks(units[u].blocks, doc, at, false)) {
			found.push({ unit: u, at });
			last = u;
			at += units[u].blocks.length;
		} else at += 1;
	}
	// Undo makes new blocks equal to the old: they count as unchanged where they stand.
	const anchors: Anchor[] = [];
	let unit = 0;
	let at = 0;
	for (const next of [...found, { unit: units.length, at: doc.childCount }]) {
		let end_unit = next.unit;
		let end_at = next.at;
		const tail: Anchor[] = [];
		while (end_unit > unit && end_at > at) {
			const blocks = units[end_unit - 1].blocks;
			if (end_at - blocks.length < at || !same_blocks(blocks, doc, end_at - blocks.length, true)) break;
			end_unit -= 1;
			end_at -= blocks.length;
			tail.unshift({ unit: end_unit, at: end_at });
		}
		while (unit < end_unit && at < end_at && same_blocks(units[unit].blocks, doc, at, true)) {
			anchors.push({ unit, at });
			at += units[unit].blocks.length;
			unit += 1;
		}
		anchors.push(...tail);
		if (next.unit < units.length) anchors.push(next);
		unit = next.unit + 1;
		at = next.at + (next.unit < units.length ? units[next.unit].blocks.length : 0);
	}
	return anchors;
}

/** The gap with a blank line at its start (it follows a block that could otherwise run on into what comes after). */
function with_blank_start(gap: string, line_end: string): string {
	const first = /^[ \t]*\r?\n/.exec(gap);
	if (first === null) return line_end + line_end + gap;
	if (/^[ \t]*\r?\n/.test(gap.slice(first[0].length))) return gap;
	return gap.slice(0, first[0].length) + line_end + gap.slice(first[0].length);
}

function ends_itself(block: Node | null): boolean {
	return block === null || ENDS_ITSELF.has(block.type.name);
}

function common_prefix(a: string, b: string): number {
	const limit = Math.min(a.length, b.length);
	let at = 0;
	while (at < limit && a.charCodeAt(at) === b.charCodeAt(at)) at += 1;
	return at;
}

function common_suffix(a: string, b: string, limit: number): number {
	let count = 0;
	while (count < limit && a.charCodeAt(a.length - 1 - count) === b.charCodeAt(b.length - 1 - count)) count += 1;
	return count;
}

/**
 * The block's own text with the edit that turned `before` into `after` (the serializer's texts of
 * the old and the new blocks) made at the place where the text around it matches best: the
 * candidates, best first.
 */
export function placed_edits(source: string, before: string, after: string, first_line_blanks = ''): string[] {
	let prefix = common_prefix(before, after);
	let suffix = common_suffix(before, after, Math.min(before.length, after.length) - prefix);
	let removed = before.slice(prefix, before.length - suffix);
	let inserted = after.slice(prefix, after.length - suffix);
	// Lines added or removed (a list item, say) are moved to stand as whole lines, as the same edit
	// read the other way round: added ones take the blanks their line starts with in the source,
	// and removed ones are found whatever blanks they start with there.
	const lines = removed === '' ? inserted : inserted === '' ? removed : '';
	let slide = 0;
	if (lines.includes('\n')) {
		while (
			slide < prefix &&
			slide < lines.length &&
			before[prefix - 1 - slide] !== '\n' &&
			before[prefix - 1 - slide] === lines[lines.length - 1 - slide]
		)
			slide += 1;
		if (prefix - slide > 0 && before[prefix - 1 - slide] !== '\n') slide = 0;
	}
	if (slide > 0) {
		const moved = lines.slice(lines.length - slide) + lines.slice(0, lines.length - slide);
		if (removed === '') inserted = moved;
		else removed = moved;
		prefix -= slide;
		suffix += slide;
	}
	const at_line_start =
		lines !== '' &&
		(removed === '' ? inserted : removed).endsWith('\n') &&
		(prefix === 0 || before[prefix - 1] === '\n');
	const lines_added = removed === '' && /\n/.test(inserted);
	// The blanks the serializer's line starts with where the lines are added, for the source's own.
	const blanks_at = (text: string, line: number) => /^[ \t]*/.exec(text.slice(line))![0];
	const line_of = (text: string, at: number) => text.lastIndexOf('\n', at - 1) + 1;
	const after_line = lines_added && !at_line_start && /^\r?\n/.test(inserted);
	const written_blanks = at_line_start ? blanks_at(before, prefix) : blanks_at(before, line_of(before, prefix));
	/** The added lines with the blanks of the source's line at `line` where the serializer's have its own. */
	const reindented = (line: number) => {
		const own = line === 0 ? first_line_blanks + blanks_at(source, 0) : blanks_at(source, line);
		const each = (text: string) => (text.startsWith(written_blanks) ? own + text.slice(written_blanks.length) : text);
		return at_line_start ? inserted.replace(/^[^\r\n]+/gm, each) : inserted.replace(/(?<=\n)[^\r\n]+/g, each);
	};
	const occurrences: { at: number; length: number }[] = [];
	const line_break = /^\r?\n/.exec(removed)?.[0] ?? '';
	if (inserted === '' && lines !== '' && (at_line_start || line_break !== '')) {
		const escaped = (text: string) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
		const pieces = (at_line_start ? removed.slice(0, -1) : removed.slice(line_break.length)).split('\n');
		const pattern = pieces.map((piece) => '[ \\t]*' + escaped(piece)).join('\n');
		const found = at_line_start
			? new RegExp(`(?:^|(?<=\\n))${pattern}\\n`, 'g')
			: new RegExp(`${escaped(line_break)}${pattern}(?=\\r?\\n|$)`, 'g');
		for (const match of source.matchAll(found))
			if (match[0] !== removed) occurrences.push({ at: match.index, length: match[0].length });
	}
	for (let at = source.indexOf(removed); at !== -1 && at <= source.length; at = source.indexOf(removed, at + 1)) {
		occurrences.push({ at, length: removed.length });
		if (removed === '' && at === source.length) break;
	}
	const scored: { at: number; length: number; score: number }[] = [];
	for (const { at, length } of occurrences) {
		let left = 0;
		while (left < CONTEXT && left < at && left < prefix && source[at - 1 - left] === before[prefix - 1 - left])
			left += 1;
		const from = at + length;
		const rest = before.length - suffix;
		let right = 0;
		while (
			right < CONTEXT &&
			from + right < source.length &&
			right < suffix &&
			source[from + right] === before[rest + right]
		)
			right += 1;
		// An edit at either end of the block belongs at that end of its text.
		if (prefix === 0 && at === 0) left = CONTEXT;
		if (suffix === 0 && from === source.length) right = CONTEXT;
		if (left + right > 0) scored.push({ at, length, score: left + right });
	}
	scored.sort((a, b) => b.score - a.score || a.at - b.at);
	const texts: string[] = [];
	const add = (text: string) => {
		if (!texts.includes(text)) texts.push(text);
	};
	for (const { at, length } of scored) {
		if (lines_added && at_line_start) {
			const line_start = at - /[ \t]*$/.exec(source.slice(0, at))![0].length;
			// Before the first line, the blanks of the gap start the added lines: the old first line takes them again.
			if (line_start === 0 && first_line_blanks !== '') {
				const added = reindented(0);
				if (added.startsWith(first_line_blanks))
					add(added.slice(first_line_blanks.length) + first_line_blanks + source);
			} else if (line_start === 0 || source[line_start - 1] === '\n')
				add(source.slice(0, line_start) + reindented(line_start) + source.slice(line_start));
		} else if (after_line && (at === source.length || /^\r?\n/.test(source.slice(at))))
			add(source.slice(0, at) + reindented(line_of(source, at)) + source.slice(at));
		add(source.slice(0, at) + inserted + source.slice(at + length));
		if (texts.length >= MAX_PLACEMENTS) break;
	}
	return texts.slice(0, MAX_PLACEMENTS);
}

interface Cell {
	start: number;
	end: number;
}

/** The cells of a table row's line: the text between its unescaped pipes, without the outer pipes' empty ends. */
function cells_of(line: string): Cell[] {
	const bounds = [-1];
	for (let at = 0; at < line.length; at += 1) {
		if (line[at] === '\\') at += 1;
		else if (line[at] === '|') bounds.push(at);
	}
	bounds.push(line.length);
	const cells: Cell[] = [];
	for (let k = 0; k + 1 < bounds.length; k += 1) cells.push({ start: bounds[k] + 1, end: bounds[k + 1] });
	if (cells.length > 1 && line.slice(0, cells[0].end).trim() === '') cells.shift();
	if (cells.length > 1 && line.slice(cells[cells.length - 1].start).trim() === '') cells.pop();
	return cells;
}

const cell_text = (line: string, cell: Cell) => line.slice(cell.start, cell.end).trim();
const DELIMITER_CELL = /^(:?)-+(:?)$/;
/** The alignments of a table's delimiter row, or null for another row. */
function alignments_of(line: string): string | null {
	const cells = cells_of(line).map((cell) => cell_text(line, cell));
	return cells.every((cell) => DELIMITER_CELL.test(cell))
		? cells.map((cell) => cell.replace(DELIMITER_CELL, '$1-$2')).join('|')
		: null;
}

/**
 * A table's own text with the edits that turned `before` into `after` (the serializer's texts of
 * the old and the new table) made cell by cell: the serializer pads every column to its widest
 * cell, so one longer cell moves every row of its text. Null when rows or columns were added or
 * removed, or anything but the cells' text changed.
 */
function table_edit(source: string, before: string, after: string): string | null {
	// What stands before the rows (the widths comment) is kept when it is written the same.
	const rows_at = (text: string) => /^(?:[ \t]*<!--.*-->[ \t]*\r?\n(?:[ \t]*\r?\n)*)*/.exec(text)![0].length;
	const heads = [source, before, after].map((text) => text.slice(0, rows_at(text)));
	const head_of = (head: string) => head.replace(/\s+/g, ' ').trim();
	if (head_of(heads[1]) !== head_of(heads[2]) || head_of(heads[0]) !== head_of(heads[1])) return null;
	const parts = source.slice(heads[0].length).split(/(\r?\n)/);
	const was = before.slice(heads[1].length).split('\n');
	const now = after.slice(heads[2].length).split('\n');
	if (was.length !== now.length || parts.length !== 2 * was.length - 1) return null;
	for (let row = 0; row < was.length; row += 1) {
		if (was[row] === now[row]) continue;
		const line = parts[2 * row];
		const alignments = alignments_of(was[row]);
		if (alignments !== null) {
			if (alignments !== alignments_of(now[row])) return null;
			continue;
		}
		if (!line.includes('|')) return null;
		const [own, old_cells, new_cells] = [cells_of(line), cells_of(was[row]), cells_of(now[row])];
		if (own.length !== old_cells.length || new_cells.length !== old_cells.length) return null;
		let written = '';
		let at = 0;
		for (let k = 0; k < own.length; k += 1) {
			const [old_cell, new_cell] = [cell_text(was[row], old_cells[k]), cell_text(now[row], new_cells[k])];
			if (old_cell === new_cell) continue;
			const raw = line.slice(own[k].start, own[k].end);
			const content = raw.trim();
			const lead = raw.length - raw.trimStart().length;
			const placed = content === old_cell ? [new_cell] : placed_edits(content, old_cell, new_cell);
			if (placed.length === 0) return null;
			written += line.slice(at, own[k].start + lead) + placed[0];
			at = own[k].start + lead + content.length;
		}
		parts[2 * row] = written + line.slice(at);
	}
	return heads[0] + parts.join('');
}

const BULLETS = ['-', '*', '+'] as const;

/** The markers a list's own text starts with. */
function markers_of(text: string | null): ListMarkers {
	if (text === null) return {};
	const bullet = /^[ \t]*([*+-])(?:[ \t]|\r?\n|$)/.exec(text)?.[1] as ListMarkers['bullet'];
	const ordered = /^[ \t]*\d{1,9}([.)])(?:[ \t]|\r?\n|$)/.exec(text)?.[1] as ListMarkers['bullet_ordered'];
	return { ...(bullet === undefined ? {} : { bullet }), ...(ordered === undefined ? {} : { bullet_ordered: ordered }) };
}

/** The markers of the first items of each kind anywhere in a text, in a quote or a nested list too. */
function inner_markers_of(text: string | null): ListMarkers {
	if (text === null) return {};
	const bullet = /^(?:[ \t]*>)*[ \t]*([*+-])[ \t]+\S/m.exec(text)?.[1] as ListMarkers['bullet'];
	const ordered = /^(?:[ \t]*>)*[ \t]*\d{1,9}([.)])[ \t]+\S/m.exec(text)?.[1] as ListMarkers['bullet_ordered'];
	return { ...(bullet === undefined ? {} : { bullet }), ...(ordered === undefined ? {} : { bullet_ordered: ordered }) };
}

const is_list = (block: Node | null | undefined) =>
	block?.type.name === 'bullet_list' || block?.type.name === 'ordered_list';

function to_line_end(text: string, line_end: string): string {
	return line_end === '\n' ? text : text.replace(/\r?\n/g, line_end);
}

/**
 * Writes a document from the text it was read from: every unit of blocks the document still holds
 * unchanged is written as its own text, and what stands between them (blank lines, link
 * definitions, anything the editor holds no block for) stays where it was. Only the blocks that
 * changed are written anew: as their old text with the edit made in it, when that text reads back
 * as the new blocks, else by the serializer. The text comes with the spans of its blocks, the base
 * for the next write.
 */
export function write_from_source(doc: Node, base: SourceBase, tools: SourceWriteTools): SourceWrite {
	const { text, line_end } = { text: base.text, line_end: tools.line_end };
	const units = units_of(base);
	const anchors = anchors_of(doc, units);
	const blocks: Node[] = [];
	doc.forEach((block) => blocks.push(block));
	const spans: SourceSpan[] = new Array<SourceSpan>(blocks.length);
	let out = '';
	let definitions: string | null = null;
	const start_of = (u: number) => (u < units.length ? units[u].span.start : text.length);
	const end_of = (u: number) => (u < 0 ? 0 : units[u].span.end);
	const gap = (u: number) => text.slice(end_of(u), start_of(u + 1));
	// What stands between the units of the base outside any block: the link definitions a changed
	// block's text may use when it is read back.
	const definitions_text = () => {
		if (definitions === null) {
			const parts: string[] = [];
			for (let u = -1; u < units.length; u += 1) if (gap(u).trim() !== '') parts.push(gap(u).trim());
			definitions = parts.join(line_end + line_end);
		}
		return definitions;
	};
	// The blanks a unit's first line starts with stand in the gap before it, and belong to its reading.
	const indent_of = (u: number) => {
		const start = units[u].span.start;
		const blanks = /[ \t]*$/.exec(text.slice(Math.max(0, start - 16), start))![0];
		const at = start - blanks.length;
		return at === 0 || text[at - 1] === '\n' ? blanks : '';
	};
	const reads_as = (candidate: string, from: number, count: number, indent = ''): boolean => {
		const lead = (from === 0 ? '' : line_end) + indent;
		const defs = definitions_text();
		let read: Node;
		try {
			read = tools.parse(lead + candidate + (defs === '' ? '' : line_end + line_end + defs));
		} catch {
			return false;
		}
		if (read.childCount < count || (defs === '' && read.childCount !== count)) return false;
		for (let k = 0; k < count; k += 1) if (!read.child(k).eq(blocks[from + k])) return false;
		return true;
	};
	const serialised = (part: readonly Node[], markers?: ListMarkers) =>
		to_line_end(tools.serialise(part, markers).replace(/\n$/, ''), line_end);
	const unit_text = (u: number) =>
		u >= 0 && u < units.length ? text.slice(units[u].span.start, units[u].span.end) : null;
	/**
	 * Markers for lists the serializer writes anew: a list keeps the markers of its old text, and
	 * a list next to another of its kind takes a bullet other than that list's, so they stay two.
	 */
	const list_markers = (from: number, to: number, own: string | null, before: string | null, after: string | null) => {
		const markers: ListMarkers = is_list(blocks[from]) ? { ...inner_markers_of(own), ...markers_of(own) } : {};
		const neighbours = [
			from > 0 && blocks[from - 1].type === blocks[from].type ? markers_of(before) : {},
			to < blocks.length && blocks[to].type === blocks[to - 1].type ? markers_of(after) : {}
		];
		const taken = new Set(neighbours.map((neighbour) => neighbour.bullet));
		if (taken.has(markers.bullet ?? tools.bullet)) markers.bullet = BULLETS.find((bullet) => !taken.has(bullet));
		const ordered = new Set(neighbours.map((neighbour) => neighbour.bullet_ordered));
		if (ordered.has(markers.bullet_ordered ?? '.')) markers.bullet_ordered = ordered.has('.') ? ')' : '.';
		return markers;
	};
	/** The text of the changed blocks `from` … `to` in place of the base's units `first` … `last`. */
	const changed_text = (from: number, to: number, first: number, last: number): string => {
		const part = blocks.slice(from, to);
		const lists = is_list(part[0]) || is_list(part[part.length - 1]);
		// Lists, also those in a quote or another list, are written, and their edits found, with the
		// markers of their own text.
		const own = first <= last ? unit_text(first) : null;
		const markers = lists
			? list_markers(from, to, own, unit_text(first - 1), unit_text(last + 1))
			: inner_markers_of(own);
		const fresh = serialised(part, markers);
		if (first > last) return fresh;
		const old_text = text.slice(units[first].span.start, units[last].span.end);
		const old_blocks = units.slice(first, last + 1).flatMap((unit) => unit.blocks);
		const before = serialised(old_blocks, markers);
		if (before === old_text && !lists) return fresh;
		const indent = indent_of(first);
		if (part.length === 1 && old_blocks.length === 1 && part[0].type.name === 'table') {
			const candidate = table_edit(old_text, before, fresh);
			if (candidate !== null && reads_as(candidate, from, 1, indent)) return candidate;
		}
		for (const candidate of placed_edits(old_text, before, fresh, indent))
			if (reads_as(candidate, from, part.length, indent)) return candidate;
		// Written by the serializer: what stood between the old units stays, after them.
		const kept: string[] = [];
		for (let u = first; u < last; u += 1) if (gap(u).trim() !== '') kept.push(gap(u).trim());
		return [fresh, ...kept].join(line_end + line_end);
	};
	const place = (from: number, to: number, written: string) => {
		const span: SourceSpan = { start: out.length, end: out.length + written.length };
		for (let k = from; k < to; k += 1) spans[k] = span;
		out += written;
	};

	const blank = line_end + line_end;
	let previous: Anchor | null = null;
	let rewritten = -1;
	for (const next of [...anchors, null]) {
		const first = previous === null ? 0 : previous.unit + 1;
		const last = (next === null ? units.length : next.unit) - 1;
		const from = previous === null ? 0 : previous.at + units[previous.unit].blocks.length;
		const to = next === null ? blocks.length : next.at;
		const lead = gap(first - 1);
		const before_block = from > 0 ? blocks[from - 1] : null;
		if (from === to && first > last) {
			out += lead;
		} else if (from === to) {
			// Blocks deleted: what stood between them outside any block stays.
			const kept: string[] = [];
			for (let u = first - 1; u <= last; u += 1) if (gap(u).trim() !== '') kept.push(gap(u).trim());
			const tail = gap(last);
			if (kept.length > 0) {
				out += (previous === null ? '' : blank) + kept.join(blank) + (next === null ? /\s*$/.exec(tail)![0] : blank);
			} else if (next === null || previous === null) {
				out += next === null ? tail : lead;
			} else {
				out += ends_itself(before_block) || /\n[ \t]*\r?\n/.test(lead) ? lead : with_blank_start(tail, line_end);
				// Two lists of one kind brought together would read as one: the second is written with other markers.
				const after_block = blocks[to];
				if (is_list(before_block) && after_block.type === before_block!.type) {
					const [mine, theirs] = [markers_of(unit_text(next.unit)), markers_of(unit_text(first - 1))];
					if (mine.bullet === theirs.bullet && mine.bullet_ordered === theirs.bullet_ordered) rewritten = next.unit;
				}
			}
		} else if (first > last) {
			// Blocks added where there were none: the gap stays before them.
			const written = changed_text(from, to, first, last);
			if (previous === null) {
				place(from, to, written);
				out += lead.trim() === '' && next === null ? lead : with_blank_start(lead, line_end);
			} else if (next === null) {
				out += lead.trim() === '' ? blank : with_blank_start(lead.trimEnd(), line_end) + blank;
				place(from, to, written);
				out += /\s*$/.exec(lead)![0].replace(/^[ \t]*\r?\n(?=[ \t]*\r?\n)/, '');
			} else {
				out += ends_itself(before_block) ? lead : with_blank_start(lead, line_end);
				if (lead.trim() !== '' && !/\n[ \t]*\r?\n$/.test(out)) out = out.replace(/[ \t]*\r?\n?$/, '') + blank;
				place(from, to, written);
				out += blank;
			}
		} else {
			// Blocks changed one for one are written one by one, each in place of its old text.
			const one_for_one =
				to - from === last - first + 1 && units.slice(first, last + 1).every((unit) => unit.blocks.length === 1);
			const pieces: [number, number, number, number][] = one_for_one
				? blocks.slice(from, to).map((_, k) => [from + k, from + k + 1, first + k, first + k])
				: [[from, to, first, last]];
			for (const [piece_from, piece_to, piece_first, piece_last] of pieces) {
				const old_first = units[piece_first].blocks[0];
				const before_piece = piece_from > 0 ? blocks[piece_from - 1] : null;
				// The old text's separations held for blocks of the old kinds; another kind may join a neighbour.
				const keeps_lead = ends_itself(before_piece) || blocks[piece_from].type === old_first.type;
				const piece_lead = gap(piece_first - 1);
				out += keeps_lead ? piece_lead : with_blank_start(piece_lead, line_end);
				place(piece_from, piece_to, changed_text(piece_from, piece_to, piece_first, piece_last));
			}
			const old_last = units[last].blocks[units[last].blocks.length - 1];
			const tail = gap(last);
			const keeps_tail = next === null || ends_itself(blocks[to - 1]) || blocks[to - 1].type === old_last.type;
			out += keeps_tail ? tail : with_blank_start(tail, line_end);
		}
		if (next !== null) {
			const unit = units[next.unit];
			const end = next.at + unit.blocks.length;
			const own = unit_text(next.unit);
			place(
				next.at,
				end,
				rewritten === next.unit
					? serialised(unit.blocks, list_markers(next.at, end, own, unit_text(first - 1), unit_text(next.unit + 1)))
					: own!
			);
		}
		previous = next;
	}
	return { text: out, base: { text: out, blocks, spans } };
}
