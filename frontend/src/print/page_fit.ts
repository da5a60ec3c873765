// The arithmetic that turns a measured text column into the height of one continuous PDF page.
// Lengths are in points unless their name says px.

export const MAX_PDF_PRINTS = 3;

export interface PdfPaper {
	width_pt: number;
	min_px_per_pt: number;
	max_px_per_pt: number;
}

export interface PageMargins {
	top_pt: number;
	right_pt: number;
	bottom_pt: number;
	left_pt: number;
}

export interface Measurement {
	width_px: number;
	height_px: number;
}

export interface MeasuringFrame {
	measure(width_px: number): Promise<Measurement>;
	close(): void;
}

/** What the arithmetic needs of the print layout port. */
export interface PageFitLayout {
	open(): Promise<MeasuringFrame | null>;
	page_margins(): PageMargins;
	screen_column_px(): number | null;
	set_print_column_px(px: number | null): void;
	/** Where the page keeps the sheet's margins itself: the paper the next measurements are for. */
	use_paper?(paper: PdfPaper): void;
}

/** Room the page keeps below the measured content, so rounding never spills a last line. */
const PAGE_SLACK_PT = 12;

export function content_width_pt(paper: PdfPaper, margins: PageMargins): number {
	return paper.width_pt - margins.left_pt - margins.right_pt;
}

export function min_column_px(paper: PdfPaper, margins: PageMargins): number {
	return Math.floor(content_width_pt(paper, margins) * paper.min_px_per_pt);
}

export function max_column_px(paper: PdfPaper, margins: PageMargins): number {
	return Math.floor(content_width_pt(paper, margins) * paper.max_px_per_pt);
}

export function start_column_px(paper: PdfPaper, margins: PageMargins, column: number | null): number {
	const least = min_column_px(paper, margins);
	return column === null ? least : Math.max(least, Math.floor(column));
}

/** A wider column when the content overflowed the measured one by more than 1 px. */
export function widened_column_px(
	paper: PdfPaper,
	margins: PageMargins,
	column: number,
	measured_width: number
): number | null {
	if (measured_width <= column + 1) return null;
	return Math.min(Math.floor(measured_width), max_column_px(paper, margins));
}

export function print_column_px(paper: PdfPaper, margins: PageMargins, screen_column: number, zoom = 1): number {
	return Math.min(screen_column, max_column_px(paper, margins) / zoom);
}

export function page_height_pt(paper: PdfPaper, margins: PageMargins, column: number, height_px: number): number {
	const scale = Math.max(1 / paper.max_px_per_pt, content_width_pt(paper, margins) / column);
	return height_px * scale + margins.top_pt + margins.bottom_pt + PAGE_SLACK_PT;
}

/** The next page height after a print of `pages` pages. */
export function grow_page_height(height: number, pages: number, last: boolean): number {
	if (pages === 2 && !last) return height + Math.max(height * 0.02, 72);
	return height * pages;
}

export function apply_print_column(layout: PageFitLayout, paper: PdfPaper | null, zoom = 1): number | null {
	const screen = paper === null ? null : layout.screen_column_px();
	const column = paper === null || screen === null ? null : print_column_px(paper, layout.page_margins(), screen, zoom);
	layout.set_print_column_px(column);
	return column;
}

export async function measure_continuous_page(
	layout: Pick<PageFitLayout, 'open'>,
	paper: PdfPaper,
	margins: PageMargins,
	screen_column: number | null
): Promise<number | null> {
	const frame = await layout.open();
	if (frame === null) return null;
	try {
		let column = start_column_px(paper, margins, screen_column);
		let measured = await frame.measure(column);
		const wider = widened_column_px(paper, margins, column, measured.width_px);
		if (wider !== null && wider > column) {
			column = wider;
			measured = await frame.measure(column);
		}
		return page_height_pt(paper, margins, column, measured.height_px);
	} finally {
		frame.close();
	}
}
