// @vitest-environment node
import type { Root } from 'mdast';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { WORKER_READ_MIN_CHARS } from './pdf_job_start';
import type { PdfJob } from './pdf_page_runner';

const job: PdfJob = {
	markdown: '# Note\n\n' + 'Text. '.repeat(WORKER_READ_MIN_CHARS / 6),
	path: '/n/note.md',
	output_path: '/n/note.pdf',
	style: 'screen'
};
const tree: Root = { type: 'root', children: [] };

// The started job is the page's: each case starts with a module of its own.
beforeEach(() => {
	vi.resetModules();
});

describe('the PDF job started with the page', () => {
	it('is asked for once, and its note is read with the reader it was started with', async () => {
		const { start_pdf_job, started_pdf_job } = await import('./pdf_job_start');
		expect(started_pdf_job()).toBeNull();
		const ask = vi.fn(async () => job);
		const read = vi.fn(async () => tree);
		const started = start_pdf_job(ask, read);
		expect(start_pdf_job(ask, read)).toBe(started);
		expect(started_pdf_job()).toBe(started);
		await expect(started.job).resolves.toBe(job);
		await expect(started.tree).resolves.toBe(tree);
		expect(ask).toHaveBeenCalledTimes(1);
		expect(read.mock.calls).toEqual([[job.markdown]]);
	});

	it.each([
		['the note is short', async () => ({ ...job, markdown: '# Note\n' }), async () => tree],
		['the reader fails', async () => job, async () => Promise.reject(new Error('no worker'))],
		['the job is refused', async () => Promise.reject(new Error('not the PDF job window')), async () => tree]
	])('has no tree when %s: the editor reads the note itself', async (_, ask, read) => {
		const { start_pdf_job } = await import('./pdf_job_start');
		const started = start_pdf_job(ask, read);
		await expect(started.tree).resolves.toBeNull();
	});
});
