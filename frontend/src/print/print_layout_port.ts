// The print layout of a document window: the visible pane measured in a hidden frame with the
// print rules applied, so that measuring never moves what the user sees.
import { min_column_px, type Measurement, type MeasuringFrame, type PageFitLayout, type PdfPaper } from './page_fit';
import { page_margins, print_only_rules, is_print_only } from './print_rules';
import { print_title } from './print_title';
import { clear_print_sheet, css_zoom, keep_print_sheet, set_print_column, text_column_px } from './print_sheet';

export const SOFT_LIMIT_MS = 5_000;
export const NO_FRAME_DOCUMENT = 'the layout frame has no document';

const VISIBLE_PANE = '.NoteEditor__pane:not([hidden])';
const FRAME_STYLE =
	'display: block !important; position: fixed; top: 0; left: -100000px; width: 1px; height: 1px; border: 0; visibility: hidden; pointer-events: none;';

export interface PrintLayoutPort extends PageFitLayout {
	/** The editor's zoom, 1 when it has none. */
	note_zoom(): number;
	use_paper(paper: PdfPaper): void;
	/** The title the visible note's PDF carries. */
	note_title(note_path: string): string;
}

/** The work, or nothing once the soft limit has passed: a slow image never stops a print. */
async function within_soft_limit(work: Promise<unknown>, limit_ms = SOFT_LIMIT_MS): Promise<void> {
	let timer: ReturnType<typeof setTimeout> | undefined;
	const expired = new Promise<void>((resolve) => {
		timer = setTimeout(resolve, limit_ms);
	});
	try {
		await Promise.race([work.then(() => {}), expired]);
	} finally {
		clearTimeout(timer);
	}
}

function readable_rules(sheet: CSSStyleSheet): CSSRuleList | null {
	try {
		return sheet.cssRules;
	} catch {
		return null;
	}
}

function copy_attributes(from: Element, to: Element): void {
	for (const attribute of Array.from(from.attributes)) {
		if (attribute.name !== 'style') to.setAttribute(attribute.name, attribute.value);
	}
	const inline = (from as HTMLElement).style?.cssText;
	if (inline) (to as HTMLElement).style.cssText = inline;
}

function loaded(element: HTMLLinkElement | HTMLImageElement): Promise<void> {
	return new Promise((resolve) => {
		element.addEventListener('load', () => resolve(), { once: true });
		element.addEventListener('error', () => resolve(), { once: true });
	});
}

/** The screen rules of inline and constructed sheets, then every sheet's print-only rules. */
function frame_rules(doc: Document): string {
	const sheets = [...Array.from(doc.styleSheets), ...(doc.adoptedStyleSheets ?? [])];
	const rules: string[] = [];
	for (const sheet of sheets) {
		if (sheet.ownerNode instanceof HTMLLinkElement) continue;
		if (is_print_only(sheet.media)) continue;
		const list = readable_rules(sheet);
		if (list === null) continue;
		const texts = Array.from(list, (rule) => rule.cssText);
		rules.push(sheet.media.length > 0 ? `@media ${sheet.media.mediaText} {\n${texts.join('\n')}\n}` : texts.join('\n'));
	}
	rules.push(...print_only_rules(sheets));
	return rules.join('\n');
}

/** The pane inside shallow copies of its ancestors up to the body, each keeping its inline style. */
function cloned_branch(pane: HTMLElement, into: Document): Node {
	const copy = into.importNode(pane, true) as HTMLElement;
	const originals = pane.querySelectorAll<HTMLInputElement | HTMLTextAreaElement>('input, textarea');
	const copies = copy.querySelectorAll<HTMLInputElement | HTMLTextAreaElement>('input, textarea');
	originals.forEach((original, index) => {
		const target = copies[index];
		if (target !== undefined) target.value = original.value;
	});
	for (const image of copy.querySelectorAll('img')) image.removeAttribute('loading');
	let branch: Node = copy;
	for (
		let parent = pane.parentElement;
		parent !== null && parent !== pane.ownerDocument.body;
		parent = parent.parentElement
	) {
		const shell = into.importNode(parent, false) as HTMLElement;
		shell.append(branch);
		branch = shell;
	}
	return branch;
}

async function images_settled(doc: Document): Promise<void> {
	await Promise.all(Array.from(doc.images, (image) => (image.complete ? Promise.resolve() : loaded(image))));
}

export function create_print_layout_port(doc: Document = document): PrintLayoutPort {
	let paper: PdfPaper | null = null;
	const visible_pane = (): HTMLElement | null => doc.querySelector<HTMLElement>(VISIBLE_PANE);
	const editor = (): HTMLElement | null => doc.querySelector<HTMLElement>(`${VISIBLE_PANE} .ProseMirror`);
	const note_zoom = (): number => css_zoom(editor());
	const margins = () => page_margins(Array.from(doc.styleSheets));
	const keep_sheet = (width_px: number): void => {
		if (paper === null) clear_print_sheet(doc.documentElement);
		else keep_print_sheet(doc.documentElement, paper, margins(), width_px, note_zoom());
	};

	const open = async (): Promise<MeasuringFrame | null> => {
		const pane = visible_pane();
		if (pane === null) return null;
		const frame = doc.createElement('iframe');
		frame.setAttribute('aria-hidden', 'true');
		frame.setAttribute('scrolling', 'no');
		frame.tabIndex = -1;
		frame.setAttribute('style', FRAME_STYLE);
		doc.body.append(frame);
		try {
			const inner = frame.contentDocument;
			if (inner === null) throw new Error(NO_FRAME_DOCUMENT);
			inner.open();
			inner.write('<!doctype html><html><head></head><body></body></html>');
			inner.close();
			copy_attributes(doc.documentElement, inner.documentElement);
			copy_attributes(doc.body, inner.body);
			// The frame measures the column alone: the sheet's margins are added by the arithmetic.
			for (const side of ['top', 'right', 'bottom', 'left'])
				inner.documentElement.style.setProperty(`--print-margin-${side}`, '0px');
			inner.documentElement.style.removeProperty('--print-pane-width');
			const base = inner.createElement('base');
			base.href = doc.baseURI;
			inner.head.append(base);
			const links = Array.from(doc.querySelectorAll<HTMLLinkElement>('link[rel~="stylesheet"]'), (link) => {
				const copy = inner.createElement('link');
				copy.rel = 'stylesheet';
				copy.media = link.media;
				copy.href = link.href;
				inner.head.append(copy);
				return loaded(copy);
			});
			await within_soft_limit(Promise.all(links));
			const style = inner.createElement('style');
			style.textContent = frame_rules(doc);
			inner.head.append(style);
			inner.body.append(cloned_branch(pane, inner));
			await within_soft_limit(images_settled(inner));
		} catch (failure) {
			frame.remove();
			throw failure;
		}
		const inner = frame.contentDocument as Document;
		return {
			measure: async (width_px: number): Promise<Measurement> => {
				frame.style.setProperty('width', `${width_px}px`);
				void inner.documentElement.offsetHeight;
				await within_soft_limit(inner.fonts?.ready ?? Promise.resolve());
				keep_sheet(width_px);
				return { width_px: inner.documentElement.scrollWidth, height_px: inner.documentElement.scrollHeight };
			},
			close: () => frame.remove()
		};
	};

	return {
		open,
		note_zoom,
		use_paper: (chosen) => {
			paper = chosen;
		},
		page_margins: margins,
		note_title: (note_path) => print_title(editor(), note_path),
		screen_column_px: () => text_column_px(editor()),
		set_print_column_px: (px) => {
			const root = doc.documentElement;
			set_print_column(root, px);
			// Until a measurement says otherwise, the sheet is the column as the print will show it.
			if (px === null || paper === null) clear_print_sheet(root);
			else keep_sheet(Math.max(px * note_zoom(), min_column_px(paper, margins())));
		}
	};
}
