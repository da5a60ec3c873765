// What the page's style sheets say about printing: the margins of its @page rules and the rules
// that apply only in print.
import type { PageMargins } from './page_fit';

const UNIT_POINTS: Readonly<Record<string, number>> = Object.freeze({
	pt: 1,
	pc: 12,
	in: 72,
	cm: 72 / 2.54,
	mm: 72 / 25.4,
	q: 72 / 101.6,
	px: 0.75
});

/** A length in points; an unknown unit or an unparsable value counts 0. */
export function length_pt(value: string): number {
	const match = /^\s*(-?(?:\d+\.?\d*|\.\d+))\s*([a-z]+)\s*$/i.exec(value);
	if (match === null) return 0;
	const factor = UNIT_POINTS[match[2].toLowerCase()];
	return factor === undefined ? 0 : Number(match[1]) * factor;
}

function readable_rules(sheet: CSSStyleSheet): CSSRuleList | null {
	try {
		return sheet.cssRules;
	} catch {
		return null; // another origin's sheet
	}
}

/** Marks the style element that takes the @page margins off a sheet that carries them itself. */
export const SHEET_MARGINS_ATTRIBUTE = 'data-print-sheet-margins';

function is_sheet_margins_override(sheet: CSSStyleSheet): boolean {
	const owner = sheet.ownerNode;
	return owner instanceof Element && owner.hasAttribute(SHEET_MARGINS_ATTRIBUTE);
}

/**
 * The margins of every top-level @page rule without a selector; the last one set wins. The
 * override that zeroes them for the sheet does not count: the margins are still the page's.
 */
export function page_margins(sheets: Iterable<CSSStyleSheet>): PageMargins {
	const margins: PageMargins = { top_pt: 0, right_pt: 0, bottom_pt: 0, left_pt: 0 };
	const sides: Array<[keyof PageMargins, string]> = [
		['top_pt', 'margin-top'],
		['right_pt', 'margin-right'],
		['bottom_pt', 'margin-bottom'],
		['left_pt', 'margin-left']
	];
	for (const sheet of sheets) {
		if (is_sheet_margins_override(sheet)) continue;
		const rules = readable_rules(sheet);
		if (rules === null) continue;
		for (const rule of Array.from(rules)) {
			if (!(rule instanceof CSSPageRule) || rule.selectorText.trim() !== '') continue;
			for (const [side, property] of sides) {
				const value = rule.style.getPropertyValue(property);
				if (value !== '') margins[side] = length_pt(value);
			}
		}
	}
	return margins;
}

/** Every medium of the list is print ("print" or "only print", any case). */
export function is_print_only(media: MediaList): boolean {
	if (media.length === 0) return false;
	return Array.from(media).every((medium) => /^\s*(only\s+)?print\s*$/i.test(medium));
}

function print_rules_of(rules: CSSRuleList): string[] {
	const kept: string[] = [];
	for (const rule of Array.from(rules)) {
		if (rule instanceof CSSMediaRule) {
			if (is_print_only(rule.media)) {
				kept.push(...Array.from(rule.cssRules, (inner) => inner.cssText));
				continue;
			}
			const inner = print_rules_of(rule.cssRules);
			if (inner.length > 0) kept.push(`@media ${rule.conditionText} {\n${inner.join('\n')}\n}`);
		} else if (rule instanceof CSSSupportsRule) {
			const inner = print_rules_of(rule.cssRules);
			if (inner.length > 0) kept.push(`@supports ${rule.conditionText} {\n${inner.join('\n')}\n}`);
		} else if (typeof CSSLayerBlockRule !== 'undefined' && rule instanceof CSSLayerBlockRule) {
			const inner = print_rules_of(rule.cssRules);
			if (inner.length > 0) kept.push(`@layer ${rule.name} {\n${inner.join('\n')}\n}`);
		}
	}
	return kept;
}

/**
 * The rules that apply only in print, unwrapped from their print media so that they apply on
 * screen: all rules of a print-only sheet, else the contents of its print-only @media rules
 * inside the other conditions around them.
 */
export function print_only_rules(sheets: Iterable<CSSStyleSheet>): string[] {
	const kept: string[] = [];
	for (const sheet of sheets) {
		const rules = readable_rules(sheet);
		if (rules === null) continue;
		if (is_print_only(sheet.media)) {
			kept.push(...Array.from(rules, (rule) => rule.cssText));
			continue;
		}
		kept.push(...print_rules_of(rules));
	}
	return kept;
}
