import type { ThemeColorField } from '../../../theme/theme_model';

export type ColorSampleKind = 'fill' | 'line' | 'text';

const FILL_FIELDS: readonly ThemeColorField[] = [
	'background_color',
	'blockquote_bg_color',
	'code_block_bg',
	'inline_code_bg',
	'highlight_bg',
	'selection_bg',
	'table_header_bg'
];

const LINE_FIELDS: readonly ThemeColorField[] = ['blockquote_border_color', 'table_border_color', 'caret_color'];

/** How a theme colour row shows its colour: as a fill behind text, as a border, or as text. */
export function color_sample_kind(field: ThemeColorField): ColorSampleKind {
	if (FILL_FIELDS.includes(field)) return 'fill';
	if (LINE_FIELDS.includes(field)) return 'line';
	return 'text';
}

export const HEADING_SAMPLE_TEXTS: Readonly<Record<number, string>> = Object.freeze({
	1: 'Document Title & Main Subject',
	2: 'Section Major Header',
	3: 'Subsection & Feature Block',
	4: 'Component Specification',
	5: 'Parameter Details & Props',
	6: 'Fine Print & Annotations'
});

/** The sample's size: the heading's own size in rem, never above 1.5 rem so every row fits. */
export function heading_sample_size(size_rem: number): string {
	const size = Number.isFinite(size_rem) && size_rem > 0 ? Math.min(1.5, size_rem) : 1;
	return `${size}rem`;
}

export interface HeadingColorRow {
	level: number;
	field: ThemeColorField;
	entry_id: string;
	value: string;
	inherited: boolean;
	/** The heading's size setting, in rem. */
	size: number;
}
