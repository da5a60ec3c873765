import { beforeEach, describe, expect, it, vi } from 'vitest';
import { OpStore } from '../core/op_store.svelte';
import type { OpenNote } from '../editor/editor_types';
import { EDITOR_MOUNT_OP, NOTE_OPEN_OP_PREFIX } from '../editor/editor_service';
import { deferred } from '../testing/deferred';
import { note } from '../testing/notes_fixtures';
import type { MeasuringFrame, PdfPaper } from './page_fit';
import type { PrintLayoutPort } from './print_layout_port';
import type { PdfExportArgs, PrintPort } from './print_port';
import { DID_NOT_FIT_ERROR, EXPORT_PDF_OP, NO_PAGES_ERROR, PrintService } from './print_service';

const MM = 72 / 25.4;
const a4: PdfPaper = { width_pt: 595.28, min_px_per_pt: 1.25, max_px_per_pt: 2 };
const margins = { top_pt: 20 * MM, right_pt: 20 * MM, bottom_pt: 20 * MM, left_pt: 20 * MM };

function open_note(path: string): OpenNote {
	return { meta: note(path), markdown: '# Note', buffer_id: path, is_dirty: false };
}

function setup(options: { pages?: number[]; paper?: PdfPaper | null; chosen?: string | null } = {}) {
	const exports: PdfExportArgs[] = [];
	const titles: string[] = [];
	const columns: Array<number | null> = [];
	const editor_store = { open_note: open_note('notes/plan.md') as OpenNote | null };
	const op_store = new OpStore();
	const print_port = {
		print: vi.fn(async () => {}),
		pdf_paper: vi.fn(async () => (options.paper === undefined ? a4 : options.paper)),
		choose_pdf_path: vi.fn(async (_default_path: string) =>
			options.chosen === undefined ? '/home/u/vault/notes/plan.pdf' : options.chosen
		),
		export_pdf: vi.fn(async (args: PdfExportArgs, title: string) => {
			exports.push(args);
			titles.push(title);
			return options.pages?.[exports.length - 1] ?? 1;
		})
	} satisfies PrintPort;
	const frame: MeasuringFrame = { measure: async (width) => ({ width_px: width, height_px: 1000 }), close: vi.fn() };
	const layout = {
		open: vi.fn(async () => frame as MeasuringFrame | null),
		note_zoom: () => 1,
		use_paper: vi.fn(),
		page_margins: () => margins,
		note_title: (path: string) => `title of ${path}`,
		screen_column_px: vi.fn((): number | null => 700),
		set_print_column_px: (px: number | null) => {
			columns.push(px);
		}
	} satisfies PrintLayoutPort;
	const service = new PrintService({
		print_port,
		print_layout: layout,
		editor_store,
		vault_store: { vault: { path: '/home/u/vault' } },
		op_store,
		now_ms: () => 5
	});
	const dialogs: string[] = [];
	const run_dialog = async (open: () => Promise<string | null>) => {
		dialogs.push('open');
		return open();
	};
	return { service, print_port, layout, frame, editor_store, op_store, exports, titles, columns, run_dialog, dialogs };
}

describe('exporting the open note as a PDF', () => {
	let s: ReturnType<typeof setup>;
	beforeEach(() => {
		s = setup();
	});

	it('measures the note at its print column and writes one page where the user chose', async () => {
		const result = await s.service.export_open_note_pdf(s.run_dialog);
		expect(result).toEqual({ status: 'exported', path: '/home/u/vault/notes/plan.pdf' });
		expect(s.print_port.choose_pdf_path).toHaveBeenCalledWith('/home/u/vault/notes/plan.pdf');
		expect(s.columns).toEqual([700]);
		// 1000 px measured at the screen's 700 px column, both margins and the slack.
		const height = 1000 * ((595.28 - 40 * MM) / 700) + 40 * MM + 12;
		expect(s.exports).toHaveLength(1);
		expect(s.exports[0].path).toBe('/home/u/vault/notes/plan.pdf');
		expect(s.exports[0].width_pt).toBe(595.28);
		expect(s.exports[0].height_pt).toBeCloseTo(height, 6);
		expect(s.titles).toEqual(['title of notes/plan.md']);
		expect(s.frame.close).toHaveBeenCalledTimes(1);
		expect(s.op_store.is_pending(EXPORT_PDF_OP)).toBe(false);
	});

	it.each([
		{ name: 'two pages, then one', pages: [2, 1], status: 'exported', heights: (h: number) => [h, h + 72] },
		{ name: 'three spills', pages: [2, 2, 2], status: 'failed', heights: (h: number) => [h, h + 72, (h + 72) * 2] },
		{ name: 'no page', pages: [0], status: 'failed', heights: (h: number) => [h] }
	])('grows the page after a spill: $name', async ({ pages, status, heights }) => {
		const t = setup({ pages });
		const result = await t.service.export_open_note_pdf(t.run_dialog);
		expect(result.status).toBe(status);
		const first = t.exports[0].height_pt;
		const expected = heights(first);
		expect(t.exports.map((args) => args.height_pt)).toHaveLength(expected.length);
		t.exports.forEach((args, index) => expect(args.height_pt).toBeCloseTo(expected[index], 6));
		if (result.status === 'failed') {
			expect(result.error).toBe(pages[0] === 0 ? NO_PAGES_ERROR : DID_NOT_FIT_ERROR);
			expect(DID_NOT_FIT_ERROR).toBe('the note did not fit on one page in 3 prints');
		}
	});

	it.each([
		{ name: 'the user cancels the dialog', setup: () => setup({ chosen: null }), status: 'cancelled', dialog: true },
		{ name: 'the system cannot export', setup: () => setup({ paper: null }), status: 'unsupported', dialog: false }
	])('writes nothing when $name', async ({ setup: make, status, dialog }) => {
		const t = make();
		expect(await t.service.export_open_note_pdf(t.run_dialog)).toEqual({ status });
		expect(t.dialogs).toEqual(dialog ? ['open'] : []);
		expect(t.print_port.export_pdf).not.toHaveBeenCalled();
		expect(t.op_store.is_pending(EXPORT_PDF_OP)).toBe(false);
	});

	it.each([
		{ name: 'no open note', arrange: (t: typeof s) => (t.editor_store.open_note = null), status: 'no_note' },
		{
			name: 'a note still opening',
			arrange: (t: typeof s) => t.op_store.start(`${NOTE_OPEN_OP_PREFIX}b.md`, 1),
			status: 'loading'
		},
		{ name: 'the editor mounting', arrange: (t: typeof s) => t.op_store.start(EDITOR_MOUNT_OP, 1), status: 'loading' },
		{ name: 'an export under way', arrange: (t: typeof s) => t.op_store.start(EXPORT_PDF_OP, 1), status: 'busy' }
	])('refuses before any dialog with $name', async ({ arrange, status }) => {
		arrange(s);
		expect(await s.service.export_open_note_pdf(s.run_dialog)).toEqual({ status });
		expect(await s.service.print_open_note()).toEqual({ status });
		expect(s.dialogs).toEqual([]);
		expect(s.print_port.print).not.toHaveBeenCalled();
	});

	it('answers busy to a second export and to a print while one runs', async () => {
		const chosen = deferred<string | null>();
		s.print_port.choose_pdf_path.mockImplementationOnce(() => chosen.promise);
		const first = s.service.export_open_note_pdf(s.run_dialog);
		await vi.waitFor(() => expect(s.dialogs).toHaveLength(1));
		expect(s.op_store.is_pending(EXPORT_PDF_OP)).toBe(true);
		expect(await s.service.export_open_note_pdf(s.run_dialog)).toEqual({ status: 'busy' });
		expect(await s.service.print_open_note()).toEqual({ status: 'busy' });
		chosen.resolve('/tmp/out.pdf');
		expect(await first).toEqual({ status: 'exported', path: '/tmp/out.pdf' });
	});

	it('stops when another note became the open one during the dialog or between prints', async () => {
		s.print_port.choose_pdf_path.mockImplementationOnce(async () => {
			s.editor_store.open_note = open_note('notes/other.md');
			return '/tmp/out.pdf';
		});
		expect(await s.service.export_open_note_pdf(s.run_dialog)).toEqual({ status: 'changed' });
		expect(s.print_port.export_pdf).not.toHaveBeenCalled();

		const t = setup({ pages: [2, 1] });
		t.print_port.export_pdf.mockImplementationOnce(async () => {
			t.editor_store.open_note = open_note('notes/other.md');
			return 2;
		});
		expect(await t.service.export_open_note_pdf(t.run_dialog)).toEqual({ status: 'changed' });
		expect(t.print_port.export_pdf).toHaveBeenCalledTimes(1);
	});

	it('gives no_note without a visible pane and failed with the message of a refused command', async () => {
		s.layout.open.mockResolvedValueOnce(null);
		expect(await s.service.export_open_note_pdf(s.run_dialog)).toEqual({ status: 'no_note' });
		s.print_port.export_pdf.mockRejectedValueOnce(new Error('command export_pdf failed: not a PDF path: /tmp/x'));
		expect(await s.service.export_open_note_pdf(s.run_dialog)).toEqual({
			status: 'failed',
			error: 'command export_pdf failed: not a PDF path: /tmp/x'
		});
		expect(s.op_store.is_pending(EXPORT_PDF_OP)).toBe(false);
	});

	it('suggests the note name with .pdf beside a note outside the vault and for a draft', async () => {
		s.editor_store.open_note = open_note('/home/u/Documents/read me.markdown');
		await s.service.export_open_note_pdf(s.run_dialog);
		expect(s.print_port.choose_pdf_path).toHaveBeenLastCalledWith('/home/u/Documents/read me.pdf');
	});
});

describe('printing the open note', () => {
	it('fits the print column to the paper and opens the dialog', async () => {
		const s = setup();
		s.layout.screen_column_px.mockReturnValue(1200);
		expect(await s.service.print_open_note()).toEqual({ status: 'requested' });
		// A4's widest column: (595.28 - 40 mm) x 2, floored.
		expect(s.columns).toEqual([963]);
		expect(s.layout.use_paper).toHaveBeenCalledWith(a4);
		expect(s.print_port.print).toHaveBeenCalledTimes(1);
	});

	it('prints at page width when the paper or the column is unknown', async () => {
		const s = setup();
		s.print_port.pdf_paper.mockRejectedValueOnce(new Error('no paper'));
		expect(await s.service.print_open_note()).toEqual({ status: 'requested' });
		s.layout.screen_column_px.mockImplementationOnce(() => {
			throw new Error('no layout');
		});
		expect(await s.service.print_open_note()).toEqual({ status: 'requested' });
		expect(s.columns).toEqual([null, null]);
		expect(s.print_port.print).toHaveBeenCalledTimes(2);
	});

	it('prints the note it checked: another note opened meanwhile is not printed', async () => {
		const s = setup();
		const paper = deferred<PdfPaper | null>();
		s.print_port.pdf_paper.mockImplementationOnce(() => paper.promise);
		const printing = s.service.print_open_note();
		s.editor_store.open_note = open_note('notes/other.md');
		paper.resolve(a4);
		expect(await printing).toEqual({ status: 'changed' });
		expect(s.print_port.print).not.toHaveBeenCalled();
	});

	it('gives failed when the dialog cannot open', async () => {
		const s = setup();
		s.print_port.print.mockRejectedValueOnce(new Error('no printing'));
		expect(await s.service.print_open_note()).toEqual({ status: 'failed', error: 'no printing' });
	});
});
