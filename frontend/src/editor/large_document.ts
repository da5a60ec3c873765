const LARGE_DOCUMENT_CHARS = 400_000;
const LARGE_DOCUMENT_LINES = 8_000;

/** At least 400,000 UTF-16 code units, or at least 8,000 lines (one more than the line feeds). */
export function is_large_document(markdown: string): boolean {
	if (markdown.length >= LARGE_DOCUMENT_CHARS) return true;
	let line_feeds = 0;
	for (let at = markdown.indexOf('\n'); at >= 0; at = markdown.indexOf('\n', at + 1)) {
		line_feeds += 1;
		if (line_feeds + 1 >= LARGE_DOCUMENT_LINES) return true;
	}
	return false;
}

// Building a note's editor takes some 10 ms for every KB of headings, lists, code and tables: past
// this much, the first screen is shown before the rest is built.
const FIRST_SCREEN_FIRST_CHARS = 32_000;

/** Whether the note's first screen goes into its editor before the rest: a large note's, or one of 32,000 UTF-16 code units. */
export function opens_first_screen_first(markdown: string): boolean {
	return markdown.length >= FIRST_SCREEN_FIRST_CHARS || is_large_document(markdown);
}
