// The PDF page of the command line: fetches the job, renders the note read-only, waits until it
// is ready, measures it and exports until it fits on one page, then reports how it went.
import { error_text } from '../shared/errors';
import {
	apply_print_column,
	grow_page_height,
	MAX_PDF_PRINTS,
	measure_continuous_page,
	type PageFitLayout,
	type PdfPaper
} from './page_fit';
import { mark_step } from './pdf_marks';

export type PdfStyle = 'screen' | 'print';

export interface PdfJob {
	markdown: string;
	path: string;
	output_path: string;
	style: PdfStyle;
}

export interface PdfJobPort<Appearance> {
	job(): Promise<PdfJob>;
	paper(): Promise<PdfPaper | null>;
	export(width_pt: number, height_pt: number): Promise<number>;
	complete(error: string | null): Promise<void>;
	appearance(): Promise<Appearance>;
	/** Says which of the note's images the PDF goes without, one remote source each. */
	left_out(sources: readonly string[]): Promise<void>;
}

export interface PdfRenderPort<Appearance> {
	mount(job: PdfJob, appearance: Appearance): Promise<void>;
	/** The remote sources of the mounted note's images, which the page never loads: left out. */
	left_out(): readonly string[];
	ready(): Promise<void>;
	layout(style: PdfStyle): PageFitLayout;
	destroy(): void;
}

export const UNSUPPORTED_MESSAGE = 'PDF export is unsupported on this platform';
export const NOT_RENDERED_MESSAGE = 'PDF note was not rendered';
export const NO_VALID_PAGES_MESSAGE = 'PDF print had no valid pages';

export class PdfPageRunner<Appearance> {
	readonly #jobs: PdfJobPort<Appearance>;
	readonly #render: PdfRenderPort<Appearance>;

	constructor(jobs: PdfJobPort<Appearance>, render: PdfRenderPort<Appearance>) {
		this.#jobs = jobs;
		this.#render = render;
	}

	async run(): Promise<void> {
		let message: string | null = null;
		try {
			await this.#export();
		} catch (failure) {
			message = error_text(failure);
		}
		try {
			this.#render.destroy();
		} catch (failure) {
			message ??= error_text(failure);
		}
		await this.#jobs.complete(message);
	}

	async #export(): Promise<void> {
		// Asked for together; a failure is reported in this order all the same.
		const asked = [this.#jobs.job(), this.#jobs.appearance(), this.#jobs.paper()] as const;
		for (const answer of asked) answer.catch(() => {});
		const job = await asked[0];
		const appearance = await asked[1];
		const paper = await asked[2];
		mark_step('job');
		if (paper === null) throw new Error(UNSUPPORTED_MESSAGE);
		await this.#render.mount(job, appearance);
		mark_step('mounted');
		const left_out = this.#render.left_out();
		if (left_out.length > 0) await this.#jobs.left_out(left_out);
		await this.#render.ready();
		mark_step('ready');
		const layout = this.#render.layout(job.style);
		layout.use_paper?.(paper);
		const column = apply_print_column(layout, paper);
		mark_step('column');
		let height = await measure_continuous_page(layout, paper, layout.page_margins(), column);
		if (height === null) throw new Error(NOT_RENDERED_MESSAGE);
		mark_step('measured');
		for (let attempt = 1; attempt <= MAX_PDF_PRINTS; attempt += 1) {
			const pages = await this.#jobs.export(paper.width_pt, height);
			if (pages === 1) return;
			if (!Number.isInteger(pages) || pages < 1) throw new Error(NO_VALID_PAGES_MESSAGE);
			height = grow_page_height(height, pages, attempt + 1 === MAX_PDF_PRINTS);
		}
		throw new Error(`PDF note did not fit on one page in ${MAX_PDF_PRINTS} prints`);
	}
}
