// The ports of the PDF page: the job's commands, and the page element the note renders into.
import type { EditorPort, EditorSession } from '../editor/editor_types';
import {
	coerce_global_settings,
	GLOBAL_SETTING_DEFAULTS,
	GLOBAL_SETTING_KEYS,
	type GlobalSettings
} from '../settings/settings_schema';
import { invoke_command } from '../shared/ipc';
import { apply_editor_width, apply_typography } from '../theme/typography';
import { apply_theme } from '../theme/theme_apply';
import { combine_themes, find_theme, type ColorScheme, type Theme } from '../theme/theme_model';
import { create_color_scheme_port } from '../theme/theme_ports';
import { read_stored_themes } from '../theme/theme_records';
import { read_active_theme_id } from '../theme/theme_service';
import { is_loaded_by_program, job_asset_url } from './job_asset_url';
import { type MeasuringFrame, type PageFitLayout, type PageMargins, type PdfPaper } from './page_fit';
import type { PdfJob, PdfJobPort, PdfRenderPort, PdfStyle } from './pdf_page_runner';
import { started_pdf_job } from './pdf_job_start';
import { marks_line } from './pdf_marks';
import { page_margins, print_only_rules } from './print_rules';
import { print_title } from './print_title';
import { keep_print_sheet, set_print_column, text_column_px } from './print_sheet';

export interface PdfAppearance {
	settings: GlobalSettings;
	theme: Theme;
	scheme: ColorScheme;
}

export const READINESS_LIMIT_MS = 15_000;
export const READINESS_TIMED_OUT = 'PDF render readiness timed out';
export const DISPOSED_MESSAGE = 'PDF renderer is disposed';
export const ASSET_FAILED_MESSAGE = 'PDF image asset failed to load';
export const IMAGE_FAILED_MESSAGE = 'PDF image failed to load';
export const FONT_FAILED_MESSAGE = 'PDF font failed to load';
/** On the element of an image the page leaves out: a remote one, which it never loads. */
export const LEFT_OUT_ATTRIBUTE = 'data-left-out';
/** On the pane while its text column is read. */
export const COLUMN_READ_ATTRIBUTE = 'data-pdf-column-read';

/** The work, or READINESS_TIMED_OUT once the limit has passed; the timer ends with the wait. */
export async function within_limit<T>(work: Promise<T>, limit_ms = READINESS_LIMIT_MS): Promise<T> {
	let timer: ReturnType<typeof setTimeout> | undefined;
	const expired = new Promise<never>((_, reject) => {
		timer = setTimeout(() => reject(new Error(READINESS_TIMED_OUT)), limit_ms);
	});
	try {
		return await Promise.race([work, expired]);
	} finally {
		clearTimeout(timer);
	}
}

export function create_pdf_job_port(): PdfJobPort<PdfAppearance> {
	return {
		job: () => started_pdf_job()?.job ?? invoke_command<PdfJob>('pdf_job'),
		paper: () => invoke_command<PdfPaper | null>('pdf_paper'),
		export: (width_pt, height_pt) => {
			invoke_command('pdf_job_marks', { line: marks_line() }).catch(() => {});
			return invoke_command<number>('pdf_job_export', { args: { width_pt, height_pt } });
		},
		complete: async (error) => {
			await invoke_command('pdf_job_complete', { error });
		},
		left_out: async (sources) => {
			await invoke_command('pdf_job_left_out', { sources });
		},
		appearance: async () => {
			const stored = await invoke_command<Record<string, unknown>>('get_settings', {
				keys: [...GLOBAL_SETTING_KEYS, 'user_themes', 'active_theme_id']
			});
			const record = typeof stored === 'object' && stored !== null ? stored : {};
			const settings: GlobalSettings = { ...GLOBAL_SETTING_DEFAULTS, ...coerce_global_settings(record) };
			const active = read_active_theme_id(record.active_theme_id, record.appearance_mode);
			const mode = active.legacy_mode ?? settings.appearance_mode;
			const theme = find_theme(combine_themes(read_stored_themes(record.user_themes)), active.active_theme_id);
			const scheme: ColorScheme = mode === 'system' ? create_color_scheme_port().current() : mode;
			return { settings, theme, scheme };
		}
	};
}

/** Waits until no image of `root` is still resolving; one that failed fails the wait. */
async function render_states_settled(root: HTMLElement): Promise<void> {
	const kept = `:not([${LEFT_OUT_ATTRIBUTE}])`;
	const check = (): 'pending' | 'error' | 'ready' => {
		if (root.querySelector(`[data-render-state="error"]${kept}`) !== null) return 'error';
		return root.querySelector(`[data-render-state="pending"]${kept}`) === null ? 'ready' : 'pending';
	};
	await new Promise<void>((resolve, reject) => {
		const settle = (): boolean => {
			const state = check();
			if (state === 'pending') return false;
			if (state === 'error') reject(new Error(ASSET_FAILED_MESSAGE));
			else resolve();
			return true;
		};
		if (settle()) return;
		const observer = new MutationObserver(() => {
			if (settle()) observer.disconnect();
		});
		observer.observe(root, {
			subtree: true,
			childList: true,
			attributes: true,
			attributeFilter: ['data-render-state']
		});
	});
}

async function image_loaded(image: HTMLImageElement): Promise<void> {
	image.loading = 'eager';
	// Images without a source are the editor's own (the caret's separators), not the note's.
	if (!image.getAttribute('src') || image.closest(`[${LEFT_OUT_ATTRIBUTE}]`) !== null) return;
	if (!image.complete) {
		await new Promise<void>((resolve, reject) => {
			image.addEventListener('load', () => resolve(), { once: true });
			image.addEventListener('error', () => reject(new Error(IMAGE_FAILED_MESSAGE)), { once: true });
		});
	}
	// A broken image is complete too; it alone fails to decode. An image without a natural size
	// (an SVG without width and height) decodes and is laid out as it is.
	try {
		await image.decode();
	} catch {
		throw new Error(IMAGE_FAILED_MESSAGE);
	}
}

async function fonts_loaded(doc: Document): Promise<void> {
	void doc.documentElement.offsetHeight;
	await doc.fonts.ready;
	for (const face of doc.fonts) {
		if (face.status === 'error') throw new Error(FONT_FAILED_MESSAGE);
	}
}

/** The pane's print layout measured in place: the page shows nothing but the note. */
function create_page_layout(pane: HTMLElement): PageFitLayout {
	let rules_copied = false;
	let paper: PdfPaper | null = null;
	// Read once: walking every rule of the page's sheets is slow, and they no longer change.
	let margins: PageMargins | null = null;
	const sheet_margins = (): PageMargins => (margins ??= page_margins(Array.from(document.styleSheets)));
	const keep_sheet = (width_px: number): void => {
		if (paper !== null) keep_print_sheet(document.documentElement, paper, sheet_margins(), width_px);
	};
	const editor = (): HTMLElement | null => pane.querySelector<HTMLElement>('.ProseMirror');
	return {
		open: async (): Promise<MeasuringFrame | null> => {
			if (!pane.isConnected) return null;
			if (!rules_copied) {
				// The page prints with these; measuring on screen needs them as well.
				const style = document.createElement('style');
				style.dataset.printRules = '';
				style.textContent = print_only_rules(Array.from(document.styleSheets)).join('\n');
				document.head.append(style);
				rules_copied = true;
			}
			return {
				measure: async (width_px) => {
					keep_sheet(width_px);
					pane.style.width = `${width_px}px`;
					await within_limit(fonts_loaded(document));
					// The pane's padding is the page's margins, which the page height adds itself.
					const style = getComputedStyle(pane);
					const padding = (side: string) => Number.parseFloat(style.getPropertyValue(`padding-${side}`)) || 0;
					return {
						width_px: pane.scrollWidth - padding('left') - padding('right'),
						height_px: pane.scrollHeight - padding('top') - padding('bottom')
					};
				},
				// The pane keeps the width it was last measured at: the print lays it out at that
				// width and shrinks it onto the sheet, so the printed height is the measured one.
				close: () => {}
			};
		},
		use_paper: (chosen) => {
			paper = chosen;
		},
		page_margins: sheet_margins,
		screen_column_px: () => {
			// The column does not depend on the note's blocks (the page shows no scrollbar): they stay
			// out of this read, so a long note is laid out once, at the column it is printed at.
			pane.setAttribute(COLUMN_READ_ATTRIBUTE, '');
			try {
				return text_column_px(editor());
			} finally {
				pane.removeAttribute(COLUMN_READ_ATTRIBUTE);
			}
		},
		set_print_column_px: (px) => set_print_column(document.documentElement, px)
	};
}

export function create_pdf_render_port(pane: HTMLElement, editor_port: EditorPort): PdfRenderPort<PdfAppearance> {
	let disposed = false;
	let session: EditorSession | null = null;
	let left_out: string[] = [];
	return {
		mount: async (job, appearance) => {
			if (disposed) throw new Error(DISPOSED_MESSAGE);
			const root = document.documentElement;
			root.setAttribute('data-pdf-style', job.style);
			// The print style prints on white paper whatever the scheme.
			apply_theme(appearance.theme, job.style === 'print' ? 'light' : appearance.scheme, null);
			await apply_typography(appearance.settings, false);
			apply_editor_width(appearance.settings.editor_max_width_ch);
			const early = started_pdf_job();
			const started = await within_limit(
				editor_port.start_session({
					root: pane,
					initial_markdown: job.markdown,
					note_path: job.path,
					vault_id: null,
					bullet_marker: appearance.settings.bullet_list_marker,
					reading: true,
					...(early === null ? {} : { tree: early.tree }),
					events: { on_markdown_change: () => {}, on_dirty_state_change: () => {} }
				})
			);
			if (disposed) {
				started.destroy();
				throw new Error(DISPOSED_MESSAGE);
			}
			session = started;
			const content = pane.querySelector<HTMLElement>('.ProseMirror');
			content?.setAttribute('contenteditable', 'false');
			// The print takes the page's title for the PDF's.
			document.title = print_title(content, job.path);
			for (const image of pane.querySelectorAll<HTMLImageElement>('img[src]')) {
				const url = job_asset_url(job.path, image.getAttribute('src') ?? '');
				if (url !== null) image.src = url;
			}
			// A remote image would be refused by the page's content policy: the PDF goes without it,
			// as a window's export does, and it cannot fail the job as a local image that fails does.
			left_out = [];
			for (const image of started.images()) {
				if (is_loaded_by_program(image.source)) continue;
				left_out.push(image.source);
				image.element?.setAttribute(LEFT_OUT_ATTRIBUTE, '');
			}
		},
		left_out: () => left_out,
		// The fonts are waited for when the note is measured, at the layout the print uses: a
		// layout forced here, at the screen's column, would be laid out again there.
		ready: async () => {
			if (session !== null) await within_limit(session.highlighted());
			await within_limit(render_states_settled(pane));
			await within_limit(Promise.all(Array.from(pane.querySelectorAll('img'), image_loaded)));
		},
		layout: (style: PdfStyle) => {
			void style;
			return create_page_layout(pane);
		},
		destroy: () => {
			disposed = true;
			session?.destroy();
			session = null;
		}
	};
}
