import { toast } from 'svelte-sonner';
import { absolute_base_name } from '$shared/paths';
import { with_system_dialog } from '$shared/system_dialog';
import { ACTION_IDS } from '../core/action_ids';
import type { ActionRegistry } from '../core/action_registry';
import { reveal_toast_options } from '../core/toasts';
import type { PrintResult, PrintService } from './print_service';

/** How long a toast that replaces the progress toast stays. */
export const FINAL_TOAST_MS = 4_000;

export interface PrintActionsContext {
	registry: ActionRegistry;
	print: Pick<PrintService, 'print_open_note' | 'export_open_note_pdf'>;
	ui_store: { set_system_dialog_open(open: boolean): void };
}

/** The text after the last slash or backslash, or the whole path when that is empty. */
export function destination_name(path: string): string {
	return absolute_base_name(path);
}

const PRINT_NOTICES: Partial<Record<PrintResult['status'], string>> = {
	no_note: 'Open a document to print it',
	loading: 'The document is still loading',
	busy: 'Wait for the PDF export to finish',
	changed: 'The document changed before it was printed'
};

const EXPORT_NOTICES: Partial<Record<PrintResult['status'], string>> = {
	no_note: 'Open a document to export it',
	loading: 'The document is still loading',
	changed: 'The document changed during the export',
	busy: 'A PDF export is already running',
	unsupported: 'Export as PDF is not available on this system'
};

export function register_print_actions({ registry, print, ui_store }: PrintActionsContext): void {
	registry.register({
		id: ACTION_IDS.note_print,
		label: 'Print Note',
		execute: async () => {
			const result = await print.print_open_note();
			const notice = PRINT_NOTICES[result.status];
			if (notice !== undefined) toast.info(notice);
			else if (result.status === 'failed') toast.error('Could not open the print dialog');
		}
	});

	registry.register({
		id: ACTION_IDS.note_export_pdf,
		label: 'Export Note as PDF',
		execute: async () => {
			let progress: string | number | undefined;
			const result = await print.export_open_note_pdf(async (open) => {
				const path = await with_system_dialog(ui_store, open);
				if (path !== null) progress = toast.loading('Exporting the PDF\u2026', { duration: Number.POSITIVE_INFINITY });
				return path;
			});
			const replacing = progress === undefined ? {} : { id: progress, duration: FINAL_TOAST_MS };
			if (result.status === 'exported') {
				toast.success(`Exported ${destination_name(result.path)}`, {
					...replacing,
					...reveal_toast_options(registry, result.path)
				});
				return;
			}
			const notice = EXPORT_NOTICES[result.status];
			if (notice !== undefined) toast.info(notice, replacing);
			else if (result.status === 'failed') toast.error('Could not export the PDF', replacing);
		}
	});
}
