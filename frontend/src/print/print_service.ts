// Printing and PDF export of a document window's open note.
import { create_logger } from '$shared/logger';
import { error_text } from '$shared/errors';
import { default_save_path_with_extension, save_path_context } from '../documents/document_naming';
import type { OpenNote } from '../editor/editor_types';
import { editor_is_busy } from '../editor/view/loading_state';
import {
	apply_print_column,
	grow_page_height,
	MAX_PDF_PRINTS,
	measure_continuous_page,
	type PdfPaper
} from './page_fit';
import type { PrintLayoutPort } from './print_layout_port';
import type { PrintPort } from './print_port';

export const EXPORT_PDF_OP = 'print.export_pdf';
export const NO_PAGES_ERROR = 'the print had no pages';
export const DID_NOT_FIT_ERROR = `the note did not fit on one page in ${MAX_PDF_PRINTS} prints`;

export type PrintResult =
	| { status: 'requested' }
	| { status: 'exported'; path: string }
	| { status: 'cancelled' | 'changed' | 'no_note' | 'loading' | 'busy' | 'unsupported' }
	| { status: 'failed'; error: string };

type Refusal = { status: 'changed' | 'no_note' | 'loading' | 'busy' };

/** Runs the save dialog through `open`, so that the caller can mark the dialog and what follows. */
export type DialogRunner = (open: () => Promise<string | null>) => Promise<string | null>;

interface Operations {
	pending_keys(prefix: string): string[];
	is_pending(key: string): boolean;
	start(key: string, now: number): void;
	reset(key: string): void;
}

export interface PrintServiceInput {
	print_port: PrintPort;
	print_layout: PrintLayoutPort;
	editor_store: { readonly open_note: OpenNote | null };
	vault_store: { readonly vault: { readonly path: string; readonly is_scratch?: boolean } | null };
	op_store: Operations;
	now_ms: () => number;
}

const log = create_logger('print_service');

export class PrintService {
	readonly #in: PrintServiceInput;

	constructor(input: PrintServiceInput) {
		this.#in = input;
	}

	/** The print dialog for the open note; the note checked is the note printed. */
	async print_open_note(): Promise<PrintResult> {
		const first = this.#refusal(null);
		if (first !== null) return first;
		const note = this.#in.editor_store.open_note as OpenNote;
		let paper: PdfPaper | null = null;
		try {
			paper = await this.#in.print_port.pdf_paper();
		} catch (failure) {
			log.warn('Printing at page width, the paper is unknown', { error: error_text(failure) });
		}
		const again = this.#refusal(note);
		if (again !== null) return again;
		this.#fit_column(paper, this.#in.print_layout.note_zoom());
		try {
			await this.#in.print_port.print();
			return { status: 'requested' };
		} catch (failure) {
			log.error('Print failed', { error: error_text(failure) });
			return { status: 'failed', error: error_text(failure) };
		}
	}

	async export_open_note_pdf(run_dialog: DialogRunner): Promise<PrintResult> {
		const ops = this.#in.op_store;
		if (editor_is_busy(ops)) return { status: 'loading' };
		const note = this.#in.editor_store.open_note;
		if (note === null) return { status: 'no_note' };
		if (ops.is_pending(EXPORT_PDF_OP)) return { status: 'busy' };
		ops.start(EXPORT_PDF_OP, this.#in.now_ms());
		try {
			return await this.#export(note, run_dialog);
		} catch (failure) {
			log.error('PDF export failed', { error: error_text(failure) });
			return { status: 'failed', error: error_text(failure) };
		} finally {
			ops.reset(EXPORT_PDF_OP);
		}
	}

	async #export(note: OpenNote, run_dialog: DialogRunner): Promise<PrintResult> {
		const { print_port, print_layout } = this.#in;
		const paper = await print_port.pdf_paper();
		if (paper === null) return { status: 'unsupported' };
		const default_path = default_save_path_with_extension(
			save_path_context(note.meta, this.#in.vault_store.vault),
			'pdf'
		);
		const path = await run_dialog(() => print_port.choose_pdf_path(default_path));
		if (path === null) return { status: 'cancelled' };
		const screen = this.#screen_check(note);
		if (screen !== null) return screen;
		const zoom = print_layout.note_zoom();
		const column = this.#fit_column(paper, zoom);
		let height = await measure_continuous_page(
			print_layout,
			paper,
			print_layout.page_margins(),
			column === null ? null : column * zoom
		);
		if (height === null) return { status: 'no_note' };
		const title = print_layout.note_title(note.meta.path);
		for (let attempt = 1; attempt <= MAX_PDF_PRINTS; attempt += 1) {
			const changed = this.#screen_check(note);
			if (changed !== null) return changed;
			const pages = await print_port.export_pdf({ path, width_pt: paper.width_pt, height_pt: height }, title);
			if (pages === 1) return { status: 'exported', path };
			if (!(pages > 1)) return { status: 'failed', error: NO_PAGES_ERROR };
			log.warn('The continuous page spilled', { height_pt: height, pages, attempt });
			height = grow_page_height(height, pages, attempt + 1 === MAX_PDF_PRINTS);
		}
		return { status: 'failed', error: DID_NOT_FIT_ERROR };
	}

	/** Why the open note cannot be printed now; with `expected`, also when another note is open. */
	#refusal(expected: OpenNote | null): Refusal | null {
		const ops = this.#in.op_store;
		if (editor_is_busy(ops)) return { status: 'loading' };
		const open = this.#in.editor_store.open_note;
		if (open === null) return { status: 'no_note' };
		if (expected !== null && open.meta.path !== expected.meta.path) return { status: 'changed' };
		if (ops.is_pending(EXPORT_PDF_OP)) return { status: 'busy' };
		return null;
	}

	#screen_check(note: OpenNote): Refusal | null {
		if (editor_is_busy(this.#in.op_store)) return { status: 'loading' };
		return this.#in.editor_store.open_note?.meta.path === note.meta.path ? null : { status: 'changed' };
	}

	#fit_column(paper: PdfPaper | null, zoom: number): number | null {
		const layout = this.#in.print_layout;
		if (paper !== null) layout.use_paper(paper);
		try {
			return apply_print_column(layout, paper, zoom);
		} catch (failure) {
			log.warn('Printing at page width, the screen column is unknown', { error: error_text(failure) });
			layout.set_print_column_px(null);
			return null;
		}
	}
}
