import { invoke_command } from '$shared/ipc';
import { print_page, save_dialog } from '$shared/shell';
import type { PdfPaper } from './page_fit';
import { with_page_title } from './print_title';

export interface PdfExportArgs {
	path: string;
	width_pt: number;
	height_pt: number;
}

export interface PrintPort {
	/** Opens the system print dialog for the window's page. */
	print(): Promise<void>;
	/** Null where the web view cannot print into a file. */
	pdf_paper(): Promise<PdfPaper | null>;
	choose_pdf_path(default_path: string): Promise<string | null>;
	/** The number of pages printed; 1 means the file was written, with `title` as the PDF's title. */
	export_pdf(args: PdfExportArgs, title: string): Promise<number>;
}

export function create_print_port(): PrintPort {
	return {
		print: () => print_page(),
		pdf_paper: () => invoke_command<PdfPaper | null>('pdf_paper'),
		choose_pdf_path: async (default_path) => {
			// The dialog asks before it replaces an existing file.
			const chosen = await save_dialog({
				title: 'Export as PDF',
				default_path,
				filters: [{ name: 'PDF', extensions: ['pdf'] }]
			});
			return typeof chosen === 'string' ? chosen : null;
		},
		export_pdf: (args, title) => with_page_title(document, title, () => invoke_command<number>('export_pdf', { args }))
	};
}
