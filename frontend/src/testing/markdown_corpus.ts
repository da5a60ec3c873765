// The fidelity corpus, notes whose reading needs the whole text, and a generated long note, for
// tests that compare two ways of reading notes.

/** The fidelity corpus by file, with the folder it sits in (constructs/ or packages/). */
export const FIDELITY_CORPUS: Record<string, string> = Object.fromEntries(
	Object.entries(
		import.meta.glob<string>('../editor/fidelity/corpus/**/*.md', { query: '?raw', import: 'default', eager: true })
	).map(([file, text]) => [file.replace('../editor/fidelity/corpus/', ''), text])
);

/** The shape of the large note the benchmarks open, smaller, with some constructs between its paragraphs. */
export function long_note(): string {
	const blocks = ['---\ntitle: large\n---', '# Large note'];
	for (let i = 1; i <= 300; i += 1) {
		blocks.push(`Paragraph ${i} of the large note, with [a link](https://example.com/${i}) and *some* words.`);
		if (i % 50 === 0)
			blocks.push(
				'```js\nconst a = 1;\n\nconst b = 2;\n```',
				'- one\n\n- two\n\n  more',
				'| a | b |\n| - | - |\n| 1 | 2 |'
			);
	}
	return `${blocks.join('\n\n')}\n`;
}

/** Tables the table library would mend: a row short of the header's cells, and a header row alone. */
export const RAGGED_TABLE = '| Flag | Meaning |\n| --- | --- |\n| `--output <...>`     |\n| `--watch` | again |';
export const HEADER_ONLY_TABLE = '| <a href="https://example.com/m"> Mohammad </a> |\n| --- |';

const filler = Array.from({ length: 200 }, (_, i) => `Paragraph ${i}.`).join('\n\n');
const short_filler = Array.from({ length: 20 }, (_, i) => `Paragraph ${i}.`).join('\n\n');

/** Syntax that only the whole note explains, syntax the editor reads after parsing, and the forms of a file's text. */
export const WHOLE_NOTE_CASES: Record<string, string> = {
	'link definitions far below their uses': `[one][a] and [two] and ![pic][b]\n\n${filler}\n\n[a]: https://example.com/a "A"\n[two]: <./two.md>\n[b]: pic.png\n`,
	'footnotes defined far below': `Text[^1] and more[^long].\n\n${filler}\n\n[^1]: One.\n[^long]:\n    Indented body.\n`,
	'TOML front matter, a fenced block and GFM':
		'+++\ntitle = "t"\n+++\n\n~~gone~~ www.example.com\n\n- [x] done\n\n| a |\n| :-: |\n| 1 |\n',
	'wiki links and a box-drawing table as text': `See [[Plan]], [[notes/Plan.MD|the plan]] and [[Missing#Part]].\n\n${filler}\n\n┌───┬───┐\n│ a │ b │\n├───┼───┤\n│ 1 │ 2 │\n└───┴───┘\n`,
	'rare, legacy and unknown character references':
		'&NotNestedGreaterGreater; &CounterClockwiseContourIntegral; &amp &copy &notit; &bogus; &#0; &#x110000;\n',
	'raw HTML over blank lines': `<div>\n\n*inside*\n\n</div>\n\n${filler}\n\n<!-- a comment\n\nover lines -->\n\n<pre>\n\nkept\n</pre>\n`,
	'a byte order mark and CRLF lines': '\ufeff# Title\r\n\r\n* one\r\n* two\r\n',
	'an empty note': '',
	// A table is mended (rows padded, a body added) only where the user edits it.
	'a table with a short row below': `${short_filler}\n\n${RAGGED_TABLE}\n\n${short_filler}\n`,
	'a table of a header row alone below': `${short_filler}\n\n${HEADER_ONLY_TABLE}\n\n${short_filler}\n`
};

/** Definitions a reference anywhere in the note may use, and text that only looks like one. */
export const DEFINITION_CASES: Record<string, string> = {
	'references above and below their definitions, of every kind': `[full][a], [collapsed][], [shortcut], ![image][pic] and [^note].\n\n${short_filler}\n\n[a]: /a "A"\n\n[collapsed]: </c d> 'C'\n\n[shortcut]: /s (S)\n\n[pic]: pic.png\n\n[^note]: The note.\n\n${short_filler}\n\nAgain [full][a], [shortcut] and [^note].\n`,
	'the first of two definitions of a label': `[dup] and [Dup][].\n\n${short_filler}\n\n[DUP]: /first\n\n${short_filler}\n\n[dup]: /second\n\n[dup]\n`,
	'labels told apart only by case and blanks': `[Foo  Bar], [foo\nbar] and [ẞ] and [ss].\n\n${short_filler}\n\n[FOO BAR]: /foo\n\n[ß]: /sharp\n`,
	'definitions inside a list, a quote and a footnote': `[in list], [in quote] and [in note] and [^inner].\n\n${short_filler}\n\n- item\n\n  [in list]: /list\n\n> [in quote]:\n> /quote\n\n[^outer]: Text.\n\n    [in note]: /note\n\n- [^inner]: in an item\n`,
	'definitions that are code, HTML or text': `[fenced], [indented], [html], [para] and [escaped].\n\n${short_filler}\n\n\`\`\`\n[fenced]: /no\n\`\`\`\n\n    [indented]: /no\n\n<div>\n[html]: /no\n</div>\n\nText first\n[para]: /no\n\n\\[escaped]: /no\n\nArrays a[0]: and b[1]: stay text.\n`,
	'a definition over lines, and one with a title over lines': `[long\nlabel] and [titled].\n\n${short_filler}\n\n[long\nlabel]:\n  /long\n\n[titled]: /t "one\ntwo"\n`,
	'references in headings, tables and emphasis': `# Heading [a]\n\n| [a] | [^n] |\n| - | - |\n| *[a]* | x |\n\n${short_filler}\n\n[a]: /a\n[^n]: N.\n`,
	'a reference to no definition': `[none] and [^none] and [a][none].\n\n${short_filler}\n\n[a]: /a\n`
};
