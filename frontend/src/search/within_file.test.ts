// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { search_within_file } from './within_file';

// The matches as "line:column" pairs.
const found = (markdown: string, query: string) =>
	search_within_file(markdown, query)
		.map(({ line, column }) => `${line}:${column}`)
		.join(' ');

describe('search_within_file', () => {
	it.each([
		['any case, by line then column', 'foo\nFOO bar foo', 'Foo', '1:1 2:1 2:9'],
		['overlapping occurrences all count', 'aaa', 'aa', '1:1 1:2'],
		['twice in one line and once in another', 'cat cat\ndog\nthe cat', 'cat', '1:1 1:5 3:5'],
		['blanks are searched for as typed', 'a  b\nc d', '  ', '1:2'],
		['a carriage return stays at the end of its line', 'ab\r\nab\r\n', 'b\r', '1:2 2:2'],
		['nothing across a line break', 'ab\ncd', 'b\nc', ''],
		['an empty query', 'text', '', ''],
		['an empty note', '', 'x', ''],
		['characters outside the basic plane count two units', '😀x 😀x', 'x', '1:3 1:7'],
		['non-ASCII letters in any case', 'Ärger und ärger', 'ÄRGER', '1:1 1:11'],
		// U+0130 lowers to two units ("i" and a combining dot); columns count the note as written.
		['columns after a dotted capital I', 'İİ x\nx', 'x', '1:4 2:1'],
		['the dotted capital itself, by its lower case', 'aİb', 'i̇', '1:2'],
		['a plain i inside the dotted capital and beside it', 'İi', 'i', '1:1 1:2'],
		['lines around one that grew keep their columns', 'ab x\nİ x\nab x', 'x', '1:4 2:3 3:4']
	])('%s', (_name, markdown, query, expected) => {
		expect(found(markdown, query)).toBe(expected);
	});

	it('searches each text as it is when texts of one length follow each other', () => {
		// Keystrokes over one note, then an edit of the same length, then another note and back.
		const steps: [string, string, string][] = [
			['plan a\nplan b', 'plan', '1:1 2:1'],
			['plan a\nplan b', 'plan ', '1:1 2:1'],
			['plan a\nplax b', 'plan ', '1:1'],
			['İ plan', 'plan', '1:3'],
			['x plan', 'plan', '1:3'],
			['plan a\nplan b', 'plan b', '2:1']
		];
		for (const [markdown, query, expected] of steps) expect(found(markdown, query)).toBe(expected);
	});

	it('relies on lower-casing never shortening a character', () => {
		const shorter: number[] = [];
		for (let code = 0; code <= 0x10ffff; code++) {
			if (code >= 0xd800 && code <= 0xdfff) continue;
			const character = String.fromCodePoint(code);
			if (character.toLowerCase().length < character.length) shorter.push(code);
		}
		expect(shorter).toEqual([]);
	});
});
