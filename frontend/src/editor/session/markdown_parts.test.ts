import { describe, expect, it } from 'vitest';
import type { MarkdownPart } from '../editor_types';
import { DEFINITION_CASES, FIDELITY_CORPUS, WHOLE_NOTE_CASES, long_note } from '../../testing/markdown_corpus';
import type { Definition, Root } from 'mdast';
import {
	answer_parse_request,
	line_endings,
	note_definitions,
	note_part_ends,
	part_ends,
	read_parts,
	type ParseWorkerMessage
} from './markdown_parts';
import { parse_labelled_tree, parse_markdown_tree } from './markdown_syntax';
import { normalised_label } from './reference_labels';

// Texts where a part read on its own could read otherwise than the whole text does.
const EDGES: Record<string, string> = {
	'a thematic break that would open front matter': 'Intro.\n\n---\ntitle: no\n---\n\nEnd.\n',
	'a TOML fence': 'Intro.\n\n+++\na = 1\n+++\n\nEnd.\n',
	'front matter over blank lines, dots before its dashes': '---\na: 1\n...\n\nb: 2\n\nc: 3\n\n---\n\nText.\n\nMore.\n',
	'TOML front matter over blank lines': '+++\na = 1\n\nb = 2\n+++\n\nText.\n\nMore.\n',
	'a byte order mark inside the text': 'Intro.\n\n\ufeffStill text.\n\nEnd.\n',
	'a byte order mark at its start': '\ufeff# Title\n\nText.\n\nMore.\n',
	'CR, CRLF and LF lines': 'One.\r\n\r\nTwo.\rstill two\r\n\r\nThree.\r\rFour.\n\nFive.',
	'fenced code, HTML and a list over blank lines':
		'```\na\n\nb\n```\n\n<!--\n\nc\n-->\n\n<pre>\n\nd\n</pre>\n\n- one\n\n  two\n\n1. three\n\n   four\n\nAfter.\n',
	'tabs, quotes and lazy lines': '\tcode\n\nText\twith a tab.\n\n> quote\n\nlazy\n\n>\n> more\nlazy too\n',
	'blocks that end at a blank line': '<div>\n*a*\n\n*b*\n</div>\n\n| a |\n| - |\n| 1 |\n\nSetext\n===\n\n===\n',
	'text beyond the basic plane': 'Émoji 😀 text.\n\nMore 😀 text.\n\n😀\n'
};

// A large note of plain paragraphs, quick to read.
const LARGE = Array.from(
	{ length: 9_000 },
	(_, i) => `Paragraph ${i + 1} of a large note, about fifty characters.`
).join('\n\n');

const NOTES = Object.entries({
	...FIDELITY_CORPUS,
	...WHOLE_NOTE_CASES,
	...DEFINITION_CASES,
	...EDGES,
	'a large note': long_note()
});

function parts_of(markdown: string, ends: number[]): MarkdownPart[] {
	const parts: MarkdownPart[] = [];
	read_parts(markdown, ends, (part) => parts.push(part));
	return parts;
}

describe('a note read in parts', () => {
	let cuts = 0;

	it.each(NOTES)('%s, cut wherever it may be, reads as the whole text does', (_name, markdown) => {
		const ends = part_ends(markdown, 1, 1);
		const whole = parse_markdown_tree(markdown);
		cuts += ends.length - 1;
		const parts = parts_of(markdown, ends);
		expect(parts.map((part) => part.end)).toEqual(ends);
		expect(parts.map((part) => part.last)).toEqual(ends.map((_, index) => index === ends.length - 1));
		// The blocks, their content and their positions in the whole text.
		expect(parts.flatMap((part) => part.tree.children)).toEqual(whole.children);
	});

	it.each(NOTES.filter(([, markdown]) => markdown.includes(']:')))(
		'%s: its definitions are read as a parse of the whole text reads them',
		(_name, markdown) => {
			const { tree, labels } = parse_labelled_tree(markdown, { links: [], footnotes: [] });
			const first = new Map<string, Definition>();
			const walk = (node: Root | Root['children'][number]) => {
				if (node.type === 'definition' && !first.has(normalised_label(node.identifier))) {
					const { identifier, label, url, title } = node;
					first.set(normalised_label(identifier), { type: 'definition', identifier, label, url, title });
				}
				if ('children' in node) node.children.forEach(walk);
			};
			walk(tree);
			const starts = tree.children
				.filter((block) => block.type === 'definition')
				.map((block) => block.position!.start.offset! + (markdown.startsWith('\ufeff') ? 1 : 0));
			const read = note_definitions(markdown)!;
			expect(new Set(read.labels.links)).toEqual(new Set(labels.links));
			expect(new Set(read.labels.footnotes)).toEqual(new Set(labels.footnotes));
			expect(read.links).toEqual(first);
			expect([...read.blocks.keys()]).toEqual(starts);
		}
	);

	it('had places to cut most of those notes, so that the comparison above is not vacuous', () => {
		expect(cuts).toBeGreaterThan(NOTES.length * 4);
	});

	it('reads a large note in a small first part and larger ones after, and any other note whole', () => {
		const large = LARGE;
		const ends = note_part_ends(large);
		expect(ends.length).toBeGreaterThan(4);
		expect(ends[0]).toBeLessThan(ends[1] - ends[0]);
		expect(ends.at(-1)).toBe(large.length);
		expect(note_part_ends(long_note())).toEqual([long_note().length]);
	});

	it.each([
		[
			'definitions after every paragraph, in parts',
			Array.from({ length: 9_000 }, (_, i) => `Paragraph ${i}, see [it][d${i}].\n\n[d${i}]: /d/${i} "D"`).join('\n\n'),
			true
		],
		[
			'text that looks like definitions in most of its paragraphs, whole',
			Array.from({ length: 6_000 }, (_, i) => `Note ${i}: a[${i}]: is written here as it stands.`).join('\n\n'),
			false
		]
	])('reads a large note with %s', (_name, markdown, apart) => {
		expect(note_part_ends(markdown).length > 4).toBe(apart);
	});

	it.each([
		['LF', 'a\nb\n', 2],
		['CRLF as one', 'a\r\nb\r\n', 2],
		['lone CR', 'a\rb\r', 2],
		['mixed', 'a\r\n\rb\n\r\n', 4],
		['none', 'abc', 0]
	])('counts line endings as the parser does: %s', (_name, text, count) => {
		expect(line_endings(text, 0, text.length)).toBe(count);
	});

	it("answers a worker's requests: a text whole, a large note a part at a time", { timeout: 60_000 }, () => {
		const posted: ParseWorkerMessage[] = [];
		answer_parse_request('# Title\n', (message) => posted.push(message));
		expect(posted).toEqual([{ kind: 'tree', tree: parse_markdown_tree('# Title\n') }]);
		const large = LARGE;
		const parts: ParseWorkerMessage[] = [];
		answer_parse_request({ in_parts: large }, (message) => parts.push(message));
		expect(parts).toEqual(parts_of(large, note_part_ends(large)).map((part) => ({ kind: 'part', ...part })));
	});
});
