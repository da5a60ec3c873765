// @vitest-environment node
import { describe, expect, it } from 'vitest';
import {
	content_width_pt,
	grow_page_height,
	max_column_px,
	measure_continuous_page,
	min_column_px,
	page_height_pt,
	print_column_px,
	widened_column_px,
	type MeasuringFrame,
	type PageMargins,
	type PdfPaper
} from './page_fit';

const MM = 72 / 25.4;
const margins: PageMargins = { top_pt: 20 * MM, right_pt: 20 * MM, bottom_pt: 20 * MM, left_pt: 20 * MM };
const letter: PdfPaper = { width_pt: 612, min_px_per_pt: 1.25, max_px_per_pt: 2 };

describe('page fit', () => {
	it('gives Letter paper with 20 mm margins its content width and column range', () => {
		expect(content_width_pt(letter, margins)).toBeCloseTo(498.61, 2);
		expect(min_column_px(letter, margins)).toBe(623);
		expect(max_column_px(letter, margins)).toBe(997);
	});

	it('widens only for an overflow of more than 1 px, and never beyond the widest column', () => {
		expect(widened_column_px(letter, margins, 700, 701)).toBeNull();
		expect(widened_column_px(letter, margins, 700, 702)).toBe(702);
		expect(widened_column_px(letter, margins, 700, 5000)).toBe(997);
	});

	it('grows the page by the rules for a spill', () => {
		const cases: Array<[number, number, boolean, number]> = [
			[1000, 2, false, 1072],
			[5000, 2, false, 5100],
			[1000, 3, false, 3000],
			[1000, 2, true, 2000]
		];
		for (const [height, pages, last, next] of cases) expect(grow_page_height(height, pages, last)).toBe(next);
	});

	it('scales the measured height to points and adds the margins and the slack', () => {
		const column = min_column_px(letter, margins);
		const height = page_height_pt(letter, margins, column, 1000);
		expect(height).toBeCloseTo(1000 * (498.61 / 623) + 40 * MM + 12, 1);
		// A column wider than twice the points never shrinks the text below half size.
		expect(page_height_pt(letter, margins, 5000, 1000)).toBeCloseTo(500 + 40 * MM + 12, 6);
	});

	it('keeps a narrow screen column and caps a wide one by the zoom', () => {
		expect(print_column_px(letter, margins, 600)).toBe(600);
		expect(print_column_px(letter, margins, 1200, 2)).toBe(498.5);
	});

	it('measures again at the wider column when the content overflowed, and always closes the frame', async () => {
		const widths: number[] = [];
		let closed = 0;
		const frame: MeasuringFrame = {
			measure: async (width) => {
				widths.push(width);
				return { width_px: width === 623 ? 800 : width, height_px: 2000 };
			},
			close: () => {
				closed += 1;
			}
		};
		const height = await measure_continuous_page({ open: async () => frame }, letter, margins, null);
		expect(widths).toEqual([623, 800]);
		expect(height).toBeCloseTo(page_height_pt(letter, margins, 800, 2000), 6);
		expect(closed).toBe(1);
		expect(await measure_continuous_page({ open: async () => null }, letter, margins, null)).toBeNull();
	});
});
