import { afterEach, describe, expect, it } from 'vitest';
import type { PdfPaper } from './page_fit';
import { length_pt, page_margins, print_only_rules, SHEET_MARGINS_ATTRIBUTE } from './print_rules';
import { clear_print_sheet, keep_print_sheet } from './print_sheet';

function sheet_of(css: string, media = ''): CSSStyleSheet {
	const style = document.createElement('style');
	if (media !== '') style.media = media;
	style.textContent = css;
	document.head.append(style);
	return style.sheet as CSSStyleSheet;
}

afterEach(() => {
	for (const style of document.head.querySelectorAll('style')) style.remove();
});

describe('print rules', () => {
	it('reads lengths in every unit it knows, and counts others as 0', () => {
		const cases: Array<[string, number]> = [
			['1in', 72],
			['12pt', 12],
			['1pc', 12],
			['25.4mm', 72],
			['2.54cm', 72],
			['101.6q', 72],
			['8px', 6],
			['2em', 0],
			['auto', 0]
		];
		for (const [text, points] of cases) expect(length_pt(text)).toBeCloseTo(points, 6);
	});

	it('takes the margins of selector-less @page rules, the last one set winning', () => {
		const first = sheet_of('@page { margin: 20mm; }');
		const second = sheet_of('@page { margin-left: 1in; } @page :first { margin-top: 3in; }');
		const margins = page_margins([first, second]);
		expect(margins.top_pt).toBeCloseTo(56.69, 2);
		expect(margins.left_pt).toBe(72);
		expect(margins.right_pt).toBeCloseTo(56.69, 2);
	});

	it('keeps only print rules, unwrapped, inside the other conditions around them', () => {
		const mixed = sheet_of(
			'p { color: red; } @media print { p { color: blue; } } @media screen { p { color: green; } }' +
				' @supports (display: grid) { @media print { a { color: black; } } }'
		);
		const print_sheet = sheet_of('h1 { margin: 0px; }', 'print');
		const rules = print_only_rules([mixed, print_sheet]).map((rule) => rule.replace(/\s+/g, ' '));
		expect(rules).toEqual([
			'p { color: blue; }',
			'@supports (display: grid) { a { color: black; } }',
			'h1 { margin: 0px; }'
		]);
	});

	it('takes the @page margins off a kept sheet for the print, and still reads the page its margins', () => {
		const a4: PdfPaper = { width_pt: 595.28, min_px_per_pt: 1.25, max_px_per_pt: 2 };
		const root = document.documentElement;
		const margins = page_margins([sheet_of('@page { margin: 20mm; }')]);
		const overrides = () => document.head.querySelectorAll(`style[${SHEET_MARGINS_ATTRIBUTE}]`);
		keep_print_sheet(root, a4, margins, 602);
		keep_print_sheet(root, a4, margins, 700);
		expect(overrides()).toHaveLength(1);
		expect(overrides()[0].textContent).toMatch(/@page\s*\{\s*margin:\s*0\b/);
		expect(page_margins(Array.from(document.styleSheets)).bottom_pt).toBeCloseTo(56.69, 2);
		expect(root.style.getPropertyValue('--print-margin-bottom')).not.toBe('');
		clear_print_sheet(root);
		expect(overrides()).toHaveLength(0);
		expect(root.style.getPropertyValue('--print-margin-bottom')).toBe('');
	});
});
