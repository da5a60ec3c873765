// WebKitGTK draws the printed sheet without the @page margins and shrinks a document wider than
// the sheet onto it. The pane therefore carries the margins as padding, in the pane's own pixels
// at the column it was measured at, and is exactly that column wide: the print then shrinks
// column and margins alike, and the printed height is the measured one. WebKitGTK still breaks
// pages as if the @page margins were taken off the sheet, so a sheet the height of its content
// spills onto a second page unless those margins are zeroed while the pane carries them.
import { content_width_pt, type PageMargins, type PdfPaper } from './page_fit';
import { SHEET_MARGINS_ATTRIBUTE } from './print_rules';

const SIDES = ['top', 'right', 'bottom', 'left'] as const;

/** Sets the pane's printed width and margins for a column of `width_px` (zoomed px). */
export function keep_print_sheet(
	root: HTMLElement,
	paper: PdfPaper,
	margins: PageMargins,
	width_px: number,
	zoom = 1
): void {
	const scale = width_px / content_width_pt(paper, margins);
	const points = [margins.top_pt, margins.right_pt, margins.bottom_pt, margins.left_pt];
	SIDES.forEach((side, index) =>
		root.style.setProperty(`--print-margin-${side}`, `${(points[index] * scale) / zoom}px`)
	);
	root.style.setProperty('--print-pane-width', `${width_px / zoom}px`);
	const doc = root.ownerDocument;
	if (doc.querySelector(`style[${SHEET_MARGINS_ATTRIBUTE}]`) === null) {
		const style = doc.createElement('style');
		style.setAttribute(SHEET_MARGINS_ATTRIBUTE, '');
		style.textContent = '@page { margin: 0 !important; }';
		doc.head.append(style);
	}
}

/** A page printed without a measurement (the print dialog) keeps the fallback margins. */
export function clear_print_sheet(root: HTMLElement): void {
	for (const side of SIDES) root.style.removeProperty(`--print-margin-${side}`);
	root.style.removeProperty('--print-pane-width');
	root.ownerDocument.querySelector(`style[${SHEET_MARGINS_ATTRIBUTE}]`)?.remove();
}

/** The CSS zoom of an element (`currentCSSZoom`), 1 when it has none. */
export function css_zoom(element: HTMLElement | null): number {
	const zoom = (element as (HTMLElement & { currentCSSZoom?: number }) | null)?.currentCSSZoom;
	return typeof zoom === 'number' && zoom > 0 ? zoom : 1;
}

/** The text column of the editor's element in unzoomed px, or null when it has none. */
export function text_column_px(element: HTMLElement | null): number | null {
	if (element === null) return null;
	const computed = getComputedStyle(element);
	const sides = ['padding-left', 'padding-right', 'border-left-width', 'border-right-width'];
	const inner =
		element.getBoundingClientRect().width / css_zoom(element) -
		sides.reduce((sum, side) => sum + (Number.parseFloat(computed.getPropertyValue(side)) || 0), 0);
	return inner > 0 ? inner : null;
}

/** Sets or removes the printed text column on the root element. */
export function set_print_column(root: HTMLElement, px: number | null): void {
	if (px === null) root.style.removeProperty('--print-column-width');
	else root.style.setProperty('--print-column-width', `${px}px`);
}
