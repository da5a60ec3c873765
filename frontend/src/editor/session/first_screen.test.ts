import { describe, expect, it } from 'vitest';
import { first_screen_end } from './first_screen';

// Each case: a text, and the line the first screen ends before (null: no cut, the text is shown whole).
const CASES: [string, string, string | null][] = [
	['a paragraph after the size asked for', 'one\n\ntwo\n\nthree\n', 'two'],
	['a heading', 'one\n\n# Two\n', '# Two'],
	['never inside a fenced block, even after blank lines', '```\none\n\nin fence\n```\n\nafter\n', 'after'],
	['a fence closed only by as long a run of the same mark', '````\nx\n\n```\n\n~~~~\n\nin\n````\n\nout\n', 'out'],
	['a tilde fence', '~~~ js\nx\n\ninside\n~~~\n\nout\n', 'out'],
	['never inside front matter', '---\ntitle: a\n\nkey: b\n---\n\nbody\n', 'body'],
	['never inside an HTML comment over blank lines', '<!--\none\n\ntwo\n-->\n\nafter\n', 'after'],
	['an HTML comment closed on its own line', '<!-- note -->\n\nafter\n', 'after'],
	['never inside a pre block', '<pre>\nx\n\ny\n</pre>\n\nafter\n', 'after'],
	['never before an item of a list', 'one\n\n- a\n\n- b\n\n  more\n\nafter\n', 'after'],
	['never before an ordered item or a quote', 'one\n\n1. a\n\n2) b\n\n> q\n\nafter\n', 'after'],
	['never before an indented line', 'one\n\n    code\n\n\tcode\n\nafter\n', 'after'],
	['not after a line that is not blank', 'one\ntwo\nthree\n', null],
	['not inside a fence left open', 'one\n```\n\nx\n\ny\n', null],
	['with CRLF line ends', 'one\r\n```\r\n\r\nx\r\n```\r\n\r\nafter\r\n', 'after']
];

describe('where the first screen of a note ends', () => {
	it.each(CASES)('%s', (_name, markdown, first_line) => {
		const end = first_screen_end(markdown, 1);
		if (first_line === null) expect(end).toBe(markdown.length);
		else expect(markdown.slice(end).startsWith(first_line)).toBe(true);
	});

	it('cuts only after the size asked for, and only so far past it', () => {
		const markdown = Array.from({ length: 100 }, (_, i) => `Paragraph ${i}.`).join('\n\n') + '\n';
		const end = first_screen_end(markdown, 300);
		expect(end).toBeGreaterThanOrEqual(300);
		expect(end).toBeLessThan(330);
		const fenced = `intro\n\n\`\`\`\n${'code\n\n'.repeat(2_000)}\`\`\`\n\nafter\n`;
		expect(first_screen_end(fenced, 100)).toBe(fenced.length);
	});
});
