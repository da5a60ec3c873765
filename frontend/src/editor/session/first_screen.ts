// A first screen is cut from the text only this far past the size asked for (four times it, at
// least 4 KB); a text with no safe place to cut by then is shown whole at once.
const SEARCH_FACTOR = 4;
const SEARCH_MIN = 4_096;

const FENCE_OPEN = /^ {0,3}(`{3,}|~{3,})/;
const FENCE_CLOSE = /^ {0,3}(`{3,}|~{3,})[ \t]*$/;
const LIST_ITEM = /^(?:[-+*]|\d{1,9}[.)])(?:[ \t]|$)/;
const FRONT_MATTER_OPEN = /^---[ \t]*$/;
const FRONT_MATTER_CLOSE = /^(?:---|\.\.\.)[ \t]*$/;
const HTML_LINE = /^ {0,3}</;
const TOML_FENCE = /^\+\+\+[ \t]*$/;
// What a text read from this line on would take for its front matter or byte order mark.
const PART_START_UNLIKE = /^(?:\ufeff|(?:---|\+\+\+)[ \t]*$)/;
// Raw HTML blocks that run on over blank lines until their closing text.
const HTML_SPANS: [RegExp, string][] = [
	[/^ {0,3}<!--/, '-->'],
	[/^ {0,3}<\?/, '?>'],
	[/^ {0,3}<!\[CDATA\[/, ']]>'],
	[/^ {0,3}<![A-Za-z]/, '>'],
	[/^ {0,3}<script(?:[\s>]|$)/i, '</script>'],
	[/^ {0,3}<pre(?:[\s>]|$)/i, '</pre>'],
	[/^ {0,3}<style(?:[\s>]|$)/i, '</style>'],
	[/^ {0,3}<textarea(?:[\s>]|$)/i, '</textarea>']
];

function is_blank(line: string): boolean {
	return line.trim() === '';
}

/** A line after a blank one that cannot continue anything before it: a new top-level block. */
function starts_top_level_block(line: string): boolean {
	const first = line.charAt(0);
	return first !== '' && first !== ' ' && first !== '\t' && first !== '>' && !LIST_ITEM.test(line);
}

/**
 * Where the part of `markdown` shown first may end: the start of a line at least `chars` in that
 * begins a new top-level block after a blank line, outside fenced code, front matter and raw HTML
 * that spans blank lines. The length of the text when no such line comes soon enough.
 */
export function first_screen_end(markdown: string, chars: number): number {
	return next_block_start(markdown, 0, chars, false);
}

/**
 * The first place at least `chars` past `from` where the text may be cut as `first_screen_end`
 * cuts it; `from` is 0 or such a place. The length of the text when none comes soon enough.
 * Where the parts are read on their own (`apart`), also where what follows reads as the whole
 * text reads it and the part before is more than front matter, not ending in raw HTML. It looks
 * `search` characters past `from` at most.
 */
export function next_block_start(
	markdown: string,
	from: number,
	chars: number,
	apart = true,
	search = Math.max(chars * SEARCH_FACTOR, SEARCH_MIN)
): number {
	const limit = from + search;
	const least = from + chars;
	let fence: { char: string; length: number } | null = null;
	let html_end: string | null = null;
	let in_front_matter = false;
	let front_matter_close = FRONT_MATTER_CLOSE;
	// A place to cut follows a blank line: so does `from`.
	let previous_blank = from > 0;
	// Whether a block other than front matter has begun, and the first line of the last one begun:
	// front matter alone reads as a note with an empty paragraph, and a widths comment belongs
	// with the table after it.
	let has_block = false;
	let block_line = '';
	for (let at = from; at < markdown.length && at <= limit;) {
		const next = markdown.indexOf('\n', at);
		const end = next < 0 ? markdown.length : next;
		const line = markdown.slice(at, end).replace(/\r$/, '');
		if (at === 0 && (FRONT_MATTER_OPEN.test(line) || (apart && TOML_FENCE.test(line)))) {
			in_front_matter = true;
			// The parser closes YAML front matter with dashes only.
			front_matter_close = !apart ? FRONT_MATTER_CLOSE : FRONT_MATTER_OPEN.test(line) ? FRONT_MATTER_OPEN : TOML_FENCE;
		} else if (in_front_matter) {
			if (front_matter_close.test(line)) in_front_matter = false;
		} else if (fence !== null) {
			const close = FENCE_CLOSE.exec(line);
			if (close !== null && close[1].charAt(0) === fence.char && close[1].length >= fence.length) fence = null;
		} else if (html_end !== null) {
			if (line.includes(html_end)) html_end = null;
		} else {
			const cut =
				at >= least &&
				at > from &&
				previous_blank &&
				starts_top_level_block(line) &&
				(!apart || (has_block && !HTML_LINE.test(block_line) && !PART_START_UNLIKE.test(line)));
			if (cut) return at;
			if (!is_blank(line) && (previous_blank || !has_block)) block_line = line;
			if (!is_blank(line)) has_block = true;
			const open = FENCE_OPEN.exec(line);
			if (open !== null) {
				fence = { char: open[1].charAt(0), length: open[1].length };
			} else {
				const span = HTML_SPANS.find(([opening]) => opening.test(line));
				if (span !== undefined && !line.includes(span[1], line.search(/</) + 2)) html_end = span[1];
			}
		}
		previous_blank = is_blank(line);
		if (next < 0) break;
		at = next + 1;
	}
	return markdown.length;
}
