// The PDF page's job, asked for as soon as the page's scripts run, and the syntax tree of its note
// read in a worker meanwhile: the route and the editor's code load while the note is read.
import type { MarkdownTree } from '../editor/editor_types';
import { mark_step } from './pdf_marks';
import type { PdfJob } from './pdf_page_runner';

export interface StartedPdfJob {
	job: Promise<PdfJob>;
	/** The note's tree; null when it could not be read off the page's thread (the editor reads it then). */
	tree: Promise<MarkdownTree | null>;
}

/**
 * A shorter note is read on the page. The page starts its worker with its script, so the tree of
 * a longer one comes while the editor's code loads: a 5 KB note is mounted some 50 ms sooner.
 */
export const WORKER_READ_MIN_CHARS = 1_000;

let started: StartedPdfJob | null = null;

/** Asks for the job and has `read_tree` read its note unless it is short; once per page. */
export function start_pdf_job(
	ask_job: () => Promise<PdfJob>,
	read_tree: (markdown: string) => Promise<MarkdownTree>
): StartedPdfJob {
	if (started !== null) return started;
	const job = ask_job();
	const tree = job
		.then(async (asked) => {
			if (asked.markdown.length < WORKER_READ_MIN_CHARS) return null;
			const read = await read_tree(asked.markdown);
			mark_step('tree');
			return read;
		})
		.catch(() => null);
	started = { job, tree };
	return started;
}

/** The job started with the page, if it was. */
export function started_pdf_job(): StartedPdfJob | null {
	return started;
}
