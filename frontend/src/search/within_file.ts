import type { InFileMatch } from './search_types';

/**
 * A text in lower case, with where each of its code units came from in the original when
 * lower-casing changed its length (U+0130 becomes two units); null when every unit stayed put.
 */
interface LoweredText {
	text: string;
	origin: Uint32Array | null;
}

function lower_with_origin(text: string): LoweredText {
	const lowered = text.toLowerCase();
	// Lower-casing never shortens a character, so a text that kept its length kept every
	// character's.
	if (lowered.length === text.length) return { text: lowered, origin: null };
	// Only the lines that changed length are lowered character by character.
	const parts: string[] = [];
	const origin: number[] = [];
	let line_start = 0;
	for (const line of text.split('\n')) {
		const lower = line.toLowerCase();
		if (lower.length === line.length) {
			parts.push(lower);
			for (let unit = 0; unit < line.length; unit++) origin.push(line_start + unit);
		} else {
			let from = line_start;
			for (const character of line) {
				const part = character.toLowerCase();
				parts.push(part);
				for (let unit = 0; unit < part.length; unit++) origin.push(from);
				from += character.length;
			}
		}
		parts.push('\n');
		origin.push(line_start + line.length);
		line_start += line.length + 1;
	}
	return { text: parts.join(''), origin: Uint32Array.from(origin) };
}

// The last text lowered: a find bar asks again with every keystroke over the same note, and
// lowering a large note costs more than searching it.
let last_lowered: { markdown: string; lowered: LoweredText } | null = null;

function lowered_once(markdown: string): LoweredText {
	if (last_lowered?.markdown !== markdown) last_lowered = { markdown, lowered: lower_with_origin(markdown) };
	return last_lowered.lowered;
}

/**
 * Every case-insensitive occurrence of the query in the Markdown, overlapping ones included, by
 * line (from 1) and column (from 1, UTF-16 units of the original line). Blanks are searched for
 * like any other character; a query that spans lines finds nothing.
 */
export function search_within_file(markdown: string, query: string): InFileMatch[] {
	const matches: InFileMatch[] = [];
	if (query === '' || markdown === '') return matches;
	const needle = query.toLowerCase();
	if (needle.includes('\n')) return matches;
	let line = 1;
	let line_start = 0;
	let next_break = markdown.indexOf('\n');
	let previous = -1;
	const record = (at: number) => {
		// Two lowered starts inside one expanded character are one occurrence.
		if (at === previous) return;
		previous = at;
		while (next_break !== -1 && next_break < at) {
			line += 1;
			line_start = next_break + 1;
			next_break = markdown.indexOf('\n', line_start);
		}
		matches.push({ line, column: at - line_start + 1 });
	};
	const { text, origin } = lowered_once(markdown);
	for (let at = text.indexOf(needle); at !== -1; at = text.indexOf(needle, at + 1)) {
		record(origin === null ? at : origin[at]);
	}
	return matches;
}
