import type { Definition, Root } from 'mdast';
import type { MarkdownPart } from '../editor_types';
import { next_block_start } from './first_screen';
import { is_large_document } from '../large_document';
import { parse_labelled_tree, parse_markdown_tree, type DefinedLabels } from './markdown_syntax';
import { give_definitions, normalised_label } from './reference_labels';

// A large note is read in parts so that its first part can go into the editor while the rest is
// read: a small first one, then parts no longer than a slice the editor places in one frame's
// time (a slice never spans two parts): a longer slice stood the page still for 250 ms and more.
const FIRST_PART_CHARS = 16_000;
const PART_CHARS = 64_000;

/**
 * Where the parts of `markdown` end, each at a place `first_screen_end` could cut. No part holds
 * definitions alone, which leave no block in the editor: such a part goes with the next one, or
 * the last with the one before.
 */
export function part_ends(
	markdown: string,
	first_chars = FIRST_PART_CHARS,
	chars = PART_CHARS,
	definitions = note_definitions(markdown, DEFINITIONS_PARSED_CHARS)
): number[] {
	if (definitions?.apart === false) return [markdown.length];
	const ends: number[] = [];
	let start = 0;
	let end = 0;
	while ((end = next_block_start(markdown, end, ends.length === 0 ? first_chars : chars)) < markdown.length) {
		if (definitions !== null && definitions_alone(markdown, start, end, definitions)) continue;
		ends.push(end);
		start = end;
	}
	if (definitions !== null && ends.length > 0 && definitions_alone(markdown, start, markdown.length, definitions)) {
		ends.pop();
	}
	ends.push(markdown.length);
	return ends;
}

const BLANKS = new Set([' ', '\t', '\n', '\r', '\ufeff']);

/** Whether the text from `start` to `end` holds definitions and blanks alone. */
function definitions_alone(markdown: string, start: number, end: number, definitions: NoteDefinitions): boolean {
	let at = start;
	for (;;) {
		while (at < end && BLANKS.has(markdown.charAt(at))) at += 1;
		if (at >= end) return true;
		const after = definitions.blocks.get(at);
		if (after === undefined) return false;
		at = after;
	}
}

/** What a part of a note needs of the rest of it: the labels defined anywhere, and their definitions. */
export interface NoteDefinitions {
	labels: DefinedLabels;
	/** The definition each link label resolves to: the first in the note. */
	links: Map<string, Definition>;
	/** Where the note's top-level definitions end, by where they start. */
	blocks: Map<number, number>;
	/** Whether its parts may be read apart: false where finding its definitions costs nearly a whole parse. */
	apart: boolean;
}

// Past this much text of blocks holding a `]:` that only the parser can read for their
// definitions (text that merely looks like one, footnotes), a large note is read as one part:
// its parts would wait for that much of a parse before the first.
const DEFINITIONS_PARSED_CHARS = 256_000;

// A definition on a line of its own that reads the same wherever it stands at the start of a
// block: a plain label, an address and a title with nothing to decode, not a footnote.
const PLAIN_DEFINITION =
	/^\[([\x21-\x25\x27-\x5a\x5f-\x7e](?:[\x21-\x25\x27-\x5a\x5e-\x7e]| (?=[\x21-\x25\x27-\x5a\x5e-\x7e]))*)\]:[ \t]*(?:<([^<>\\&\n]*)>|([^\s<>\\&()]+))(?:[ \t]+(?:"([^"\\&\n]*)"|'([^'\\&\n]*)'|\(([^()\\&\n]*)\)))?[ \t]*$/;
// A comment on a line of its own, a block by itself.
const COMMENT_LINE = /^<!--(?:(?!-->).)*-->[ \t]*$/;
const LABEL_CHARS = 999;

interface PlainDefinition {
	definition: Definition;
	start: number;
	end: number;
}

/**
 * The definitions of the block of `markdown` from `start` to `end` (a place to cut to the next one),
 * where it holds plain definitions, blank lines and comments alone; else null: only the parser
 * can tell what it defines.
 */
function plain_definitions(markdown: string, start: number, end: number): PlainDefinition[] | null {
	const text = markdown.slice(start, end);
	if (text.includes('\r')) return null;
	const found: PlainDefinition[] = [];
	const lines = text.split('\n');
	let at = start;
	for (const [index, line] of lines.entries()) {
		const before = lines[index - 1] ?? '';
		const after = lines[index + 1] ?? '';
		const matched = PLAIN_DEFINITION.exec(line);
		if (matched !== null && matched[1].length <= LABEL_CHARS) {
			// What follows a definition might still belong to it, or make its line a table's head.
			if (after.trim() !== '' && !PLAIN_DEFINITION.test(after)) return null;
			const [, label, bracketed, bare, double, single, parens] = matched;
			found.push({
				definition: {
					type: 'definition',
					identifier: label.toLowerCase(),
					label,
					url: bracketed ?? bare,
					title: double ?? single ?? parens ?? null
				},
				start: at,
				end: at + line.length
			});
		} else if (COMMENT_LINE.test(line)) {
			if (before.trim() !== '' || after.trim() !== '') return null;
		} else if (line.trim() !== '') return null;
		at += line.length + 1;
	}
	return found;
}

/**
 * The definitions of `markdown`, read as the whole text reads them; null for a text without any.
 * Only the blocks that hold a `]:` are read, each on its own: every definition has one. Where the
 * parser would read more than `parse_limit` characters of them, none are read and the note is
 * not to be read apart.
 */
export function note_definitions(markdown: string, parse_limit = Infinity): NoteDefinitions | null {
	let at = markdown.indexOf(']:');
	if (at < 0) return null;
	const links = new Set<string>();
	const footnotes = new Set<string>();
	const definitions = new Map<string, Definition>();
	const blocks = new Map<number, number>();
	const define = (definition: Definition) => {
		const key = normalised_label(definition.identifier);
		if (!definitions.has(key)) definitions.set(key, definition);
	};
	// The parser counts no offset for the byte order mark a text starts with.
	const mark = markdown.charCodeAt(0) === 0xfeff ? 1 : 0;
	const parse = (start: number, end: number) => {
		const { tree, labels } = parse_labelled_tree(markdown.slice(start, end), { links: [], footnotes: [] });
		for (const label of labels.links) links.add(label);
		for (const label of labels.footnotes) footnotes.add(label);
		const base = start === 0 ? mark : start;
		for (const block of tree.children) {
			const { start: from, end: to } = block.position ?? {};
			if (block.type === 'definition' && from?.offset !== undefined && to?.offset !== undefined) {
				blocks.set(base + from.offset, base + to.offset);
			}
		}
		const walk = (node: Root | Root['children'][number]) => {
			if (node.type === 'definition') {
				const { identifier, label, url, title } = node;
				define({ type: 'definition', identifier, label, url, title });
			}
			if ('children' in node) for (const child of node.children) walk(child);
		};
		walk(tree);
	};
	// The blocks that hold a `]:`, a place to cut to the next one: the plain ones are read here,
	// runs of the others by the parser, in the note's order.
	const steps: ({ run: [number, number] } | { plain: PlainDefinition[] })[] = [];
	let parsed = 0;
	let run_start = 0;
	let run_end = 0;
	let end = 0;
	const end_run = () => {
		if (run_end > run_start) steps.push({ run: [run_start, run_end] });
		parsed += run_end - run_start;
	};
	while (at >= 0) {
		let block = end;
		let next: number;
		while ((next = next_block_start(markdown, block, 1, true, Infinity)) <= at) block = next;
		end = next;
		at = markdown.indexOf(']:', end);
		const plain = plain_definitions(markdown, block, next);
		if (plain === null) {
			if (block > run_end) {
				end_run();
				run_start = block;
			}
			run_end = next;
			continue;
		}
		end_run();
		run_start = run_end = next;
		steps.push({ plain });
	}
	end_run();
	if (parsed > parse_limit) return { labels: { links: [], footnotes: [] }, links: definitions, blocks, apart: false };
	for (const step of steps) {
		if ('run' in step) {
			parse(...step.run);
			continue;
		}
		for (const { definition, start, end: definition_end } of step.plain) {
			links.add(definition.label!.toUpperCase());
			define(definition);
			blocks.set(start, definition_end);
		}
	}
	return { labels: { links: [...links], footnotes: [...footnotes] }, links: definitions, blocks, apart: true };
}

/** The definitions of `definitions` that the references of `tree` resolve to. */
function definitions_used(tree: Root, definitions: NoteDefinitions): Definition[] {
	const used = new Map<string, Definition>();
	const walk = (node: Root | Root['children'][number]) => {
		if (node.type === 'linkReference' || node.type === 'imageReference') {
			const key = normalised_label(node.identifier);
			const definition = definitions.links.get(key);
			if (definition !== undefined) used.set(key, definition);
		}
		if ('children' in node) for (const child of node.children) walk(child);
	};
	walk(tree);
	return [...used.values()];
}

/** The ends of a note's parts: a large note's as `part_ends` cuts it, else the whole text's. */
export function note_part_ends(markdown: string, definitions?: NoteDefinitions | null): number[] {
	if (!is_large_document(markdown)) return [markdown.length];
	return part_ends(
		markdown,
		FIRST_PART_CHARS,
		PART_CHARS,
		definitions === undefined ? note_definitions(markdown, DEFINITIONS_PARSED_CHARS) : definitions
	);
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
 * positions of the whole text: `lines` line endings come before it. Its references read as in the
 * whole text, with the note's `definitions` (read from the text where not given).
 */
export function read_part(
	markdown: string,
	start: number,
	end: number,
	lines: number,
	definitions: NoteDefinitions | null = start === 0 && end === markdown.length ? null : note_definitions(markdown)
): Root {
	const text = markdown.slice(start, end);
	let tree: Root;
	const note = definitions?.apart === false ? note_definitions(markdown) : definitions;
	if (note === null) tree = parse_markdown_tree(text);
	else {
		tree = parse_labelled_tree(text, note.labels).tree;
		const used = definitions_used(tree, note);
		if (used.length > 0) give_definitions(tree, used);
	}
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
export function read_parts(
	markdown: string,
	ends: readonly number[],
	take: (part: MarkdownPart) => void,
	definitions = ends.length > 1 ? note_definitions(markdown) : null
): void {
	let start = 0;
	let lines = 0;
	for (const [index, end] of ends.entries()) {
		take({ tree: read_part(markdown, start, end, lines, definitions), end, last: index === ends.length - 1 });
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
	const definitions = is_large_document(markdown) ? note_definitions(markdown, DEFINITIONS_PARSED_CHARS) : null;
	const ends = note_part_ends(markdown, definitions);
	read_parts(markdown, ends, (part) => post({ kind: 'part', ...part }), definitions);
}
