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
