import type { Root } from 'mdast';
import type { MarkdownPart } from '../editor_types';
import { next_block_start } from './first_screen';
import { is_large_document } from '../large_document';
import { parse_markdown_tree } from './markdown_syntax';

// A large note is read in parts so that its first part can go into the editor while the rest is
// read: a small first one, then parts no longer than a slice the editor places in one frame's
// time (a slice never spans two parts): a longer slice stood the page still for 250 ms and more.
const FIRST_PART_CHARS = 16_000;
const PART_CHARS = 64_000;

/**
 * Where the parts of `markdown` end, each at a place `first_screen_end` could cut. A text with a
 * link, footnote or other definition (`]:`) is one part: a reference anywhere may use it.
 */
export function part_ends(markdown: string, first_chars = FIRST_PART_CHARS, chars = PART_CHARS): number[] {
	const ends: number[] = [];
	if (!markdown.includes(']:')) {
		let end = 0;
		while ((end = next_block_start(markdown, end, ends.length === 0 ? first_chars : chars)) < markdown.length) {
			ends.push(end);
		}
	}
	ends.push(markdown.length);
	return ends;
}

/** The ends of a note's parts: a large note's as `part_ends` cuts it, else the whole text's. */
export function note_part_ends(markdown: string): number[] {
	return is_large_document(markdown) ? part_ends(markdown) : [markdown.length];
}

/** The number of line endings in `text` from `from` to `to`, as the parser counts them (CR LF is one). */
export function line_endings(text: string, from: number, to: number): number {
	let count = 0;
	for (let at = from; at < to; at += 1) {
		const code = text.charCodeAt(at);
		if (code === 10) count += 1;
		else if (code === 13) {
			count += 1;
			if (text.charCodeAt(at + 1) === 10 && at + 1 < to) at += 1;
		}
	}
	return count;
}

interface Positioned {
	position?: { start: Point; end: Point };
	children?: Positioned[];
}

interface Point {
	line: number;
	column: number;
	offset?: number;
}

/**
 * The syntax tree of `markdown` from `start` to `end`, a part cut at block boundaries, with the
 * positions of the whole text: `lines` line endings come before it.
 */
export function read_part(markdown: string, start: number, end: number, lines: number): Root {
	const tree = parse_markdown_tree(markdown.slice(start, end));
	if (start === 0) return tree;
	// A part starts at the start of a line: only lines and offsets move. The parser counts no
	// offset for the byte order mark a text starts with.
	const offset = markdown.charCodeAt(0) === 0xfeff ? start - 1 : start;
	const shift = (point: Point) => {
		point.line += lines;
		if (point.offset !== undefined) point.offset += offset;
	};
	const walk = (node: Positioned) => {
		if (node.position !== undefined) {
			shift(node.position.start);
			shift(node.position.end);
		}
		for (const child of node.children ?? []) walk(child);
	};
	walk(tree);
	return tree;
}

/** Reads `markdown` part by part at `ends`, handing each part over as soon as it is read. */
export function read_parts(markdown: string, ends: readonly number[], take: (part: MarkdownPart) => void): void {
	let start = 0;
	let lines = 0;
	for (const [index, end] of ends.entries()) {
		take({ tree: read_part(markdown, start, end, lines), end, last: index === ends.length - 1 });
		lines += line_endings(markdown, start, end);
		start = end;
	}
}

/** What a parse worker is sent: a text to read whole, or one to read in parts. */
export type ParseWorkerRequest = string | { in_parts: string };

/** What a parse worker posts: `ready` once its script runs, then the tree of the text it was sent, or its parts. */
export type ParseWorkerMessage = { kind: 'ready' } | { kind: 'tree'; tree: Root } | ({ kind: 'part' } & MarkdownPart);

/** A parse worker's answer to what it was sent: the whole tree, or a large note's parts one by one. */
export function answer_parse_request(request: ParseWorkerRequest, post: (message: ParseWorkerMessage) => void): void {
	if (typeof request === 'string') {
		post({ kind: 'tree', tree: parse_markdown_tree(request) });
		return;
	}
	const markdown = request.in_parts;
	read_parts(markdown, note_part_ends(markdown), (part) => post({ kind: 'part', ...part }));
}
