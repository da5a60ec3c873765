// Putting converted box tables into a paste that came as HTML only (a terminal, a browser): the
// tables are found again in the text of the slice the editor read from the HTML, word by word,
// and replaced there, so the rest of the paste keeps its formatting.
import { Fragment, Slice, type Node } from '@milkdown/prose/model';
import { Transform } from '@milkdown/prose/transform';
import type { BoxTableBlock } from './box_tables';

// Every distinct table is searched for in the whole flattened slice: past this, the paste stays as it came.
const MAX_SEARCH_WORK = 8_000_000;
const BOX_DRAWING = /[\u2500-\u257F]/;
const BLANK = /\s/;

interface Flat {
	text: string;
	/** Per character: the document position it starts at, and where it ends. */
	starts: number[];
	ends: number[];
	code: boolean[];
}

function flatten(doc: Node): Flat {
	const flat: Flat = { text: '', starts: [], ends: [], code: [] };
	const chars: string[] = [];
	const push = (char: string, start: number, end: number, code: boolean) => {
		chars.push(char);
		flat.starts.push(start);
		flat.ends.push(end);
		flat.code.push(code);
	};
	const visit = (node: Node, pos: number) => {
		if (node.isText) {
			const code = node.marks.some((mark) => mark.type.spec.code === true);
			const text = node.text ?? '';
			for (let i = 0; i < text.length; i += 1) push(text[i], pos + i, pos + i + 1, code);
			return;
		}
		if (node.type.name === 'hardbreak') {
			push('\n', pos, pos + node.nodeSize, false);
			return;
		}
		if (node.isLeaf || node.type.spec.code === true || node.type.name === 'table') {
			push('\0', pos, pos + node.nodeSize, false);
			return;
		}
		const edge = node.isTextblock ? '\n' : '\0';
		push(edge, pos, pos + 1, false);
		node.forEach((child, offset) => visit(child, pos + 1 + offset));
		push(edge, pos + node.nodeSize - 1, pos + node.nodeSize, false);
	};
	doc.forEach((child, offset) => visit(child, offset));
	flat.text = chars.join('');
	return flat;
}

function escape(text: string): string {
	return text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
}

interface Match {
	start: number;
	end: number;
}

/** The character next to a match across blanks, or null at the text's edge. */
function neighbour(text: string, from: number, step: 1 | -1): string | null {
	for (let i = from; i >= 0 && i < text.length; i += step) if (!BLANK.test(text[i])) return text[i];
	return null;
}

/** The matches of each block in the flattened text, in block order; null stops the replacement. */
function find_matches(flat: Flat, sources: string[]): Match[] | null {
	const normalised = sources.map((source) => source.trim().replace(/\s+/g, ' '));
	const found = new Map<string, Match[]>();
	for (const source of new Set(normalised)) {
		if (source === '') return null;
		const pattern = new RegExp(source.split(' ').map(escape).join('\\s+'), 'g');
		const matches: Match[] = [];
		for (const match of flat.text.matchAll(pattern)) {
			const start = match.index;
			const end = start + match[0].length;
			const before = start === 0 ? '\0' : flat.text[start - 1];
			const after = end === flat.text.length ? '\0' : flat.text[end];
			if (!(before === '\0' || BLANK.test(before)) || !(after === '\0' || BLANK.test(after))) return null;
			const left = neighbour(flat.text, start - 1, -1);
			const right = neighbour(flat.text, end, 1);
			if ((left !== null && BOX_DRAWING.test(left)) || (right !== null && BOX_DRAWING.test(right))) return null;
			let inert = true;
			for (let i = start; i < end && inert; i += 1) inert = BLANK.test(flat.text[i]) || flat.code[i];
			if (!inert) matches.push({ start: flat.starts[start], end: flat.ends[end - 1] });
		}
		if (matches.length !== normalised.filter((entry) => entry === source).length) return null;
		found.set(source, matches);
	}
	const next = new Map<string, number>();
	const assigned: Match[] = [];
	for (const source of normalised) {
		const index = next.get(source) ?? 0;
		next.set(source, index + 1);
		const match = (found.get(source) ?? [])[index];
		if (match === undefined) return null;
		if (assigned.length > 0 && match.start < assigned[assigned.length - 1].end) return null;
		assigned.push(match);
	}
	return assigned;
}

/**
 * The slice with each changed block's table in place of the block's text, or the slice as it is
 * when the tables cannot be found there exactly. `parse` reads Markdown as the editor does.
 */
export function replace_tables_in_slice(
	slice: Slice,
	blocks: readonly BoxTableBlock[],
	converted: readonly string[],
	doc_type: Node['type'],
	parse: (markdown: string) => Node
): Slice {
	if (converted.length !== blocks.length || slice.content.childCount === 0) return slice;
	if (blocks.every((block, index) => converted[index] === block.source)) return slice;
	try {
		const doc = doc_type.create(null, slice.content);
		if (blocks.length * doc.content.size > MAX_SEARCH_WORK) return slice;
		const matches = find_matches(
			flatten(doc),
			blocks.map((block) => block.source)
		);
		if (matches === null) return slice;
		const transform = new Transform(doc);
		for (let index = blocks.length - 1; index >= 0; index -= 1) {
			if (converted[index] === blocks[index].source) continue;
			const parsed = parse(converted[index]);
			const table = parsed.childCount === 1 ? parsed.firstChild : null;
			if (table?.type.name !== 'table') return slice;
			const $start = transform.doc.resolve(matches[index].start);
			const $end = transform.doc.resolve(matches[index].end);
			const depth = $start.depth;
			if (!$start.parent.isTextblock || !$end.parent.isTextblock || $end.depth !== depth) return slice;
			if (depth < 1 || $start.start(depth - 1) !== $end.start(depth - 1)) return slice;
			// A whole text block matched is replaced with its node, not split around the table.
			const from = $start.parentOffset === 0 ? $start.before() : $start.pos;
			const to = $end.parentOffset === $end.parent.content.size ? $end.after() : $end.pos;
			const container = $start.node(depth - 1);
			const opens_item =
				container.type.name === 'list_item' && $start.index(depth - 1) === 0 && from === $start.before();
			const content = opens_item ? Fragment.from([$start.parent.type.create(), table]) : Fragment.from(table);
			transform.replaceWith(from, to, content);
		}
		const result = transform.doc.content;
		const widest = Slice.maxOpen(result);
		return new Slice(result, Math.min(slice.openStart, widest.openStart), Math.min(slice.openEnd, widest.openEnd));
	} catch {
		return slice;
	}
}
