// The title a printed note carries in its PDF: its own title, never the folders it lies in.
import { absolute_base_name } from '$shared/paths';

const HEADINGS = 'h1, h2, h3, h4, h5, h6';
// Wiki links keep zero-width spaces in the text they draw.
const ZERO_WIDTH = /\u200b/g;

/** The note's first heading as drawn in `editor`, else its file name without the extension. */
export function print_title(editor: ParentNode | null, note_path: string): string {
	const heading = editor?.querySelector(HEADINGS)?.textContent?.replace(ZERO_WIDTH, '').replace(/\s+/g, ' ').trim();
	if (heading) return heading;
	const name = absolute_base_name(note_path);
	const dot = name.lastIndexOf('.');
	return dot > 0 ? name.slice(0, dot) : name;
}

/** Runs `work` with the page titled `title`, as the print takes the page's title for the PDF's. */
export async function with_page_title<T>(doc: Document, title: string, work: () => Promise<T>): Promise<T> {
	const before = doc.title;
	doc.title = title;
	try {
		return await work();
	} finally {
		doc.title = before;
	}
}
