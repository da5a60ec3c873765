// Turns the typography settings into design tokens and root attributes, and the editor width
// into the text column's limit.

import {
	apply_root_attributes,
	apply_style_properties,
	page_root,
	type AttributeEntry,
	type StyleEntry
} from './root_apply';
import { merge_theme_cache, take_replayed_tokens } from './theme_cache';
import {
	installed_filter,
	is_generic_family,
	keep_all,
	known_filter,
	type FamilyFilter,
	type StackFamily
} from './font_families';

export type FontKind = 'sans' | 'mono';
export type ContentSpacing = 'compact' | 'normal' | 'spacious';
export type BoldStyle = 'default' | 'heavier' | 'color-accent';
export type BlockquoteStyle = 'default' | 'minimal' | 'accent-bar';
export type CodeBlockStyle = 'default' | 'borderless' | 'filled';

const identifiers = (...names: string[]): readonly StackFamily[] =>
	Object.freeze(names.map((name) => ({ name, quoted: false })));

// Each ends in a generic family, which every filter keeps.
const FONT_FALLBACKS: Readonly<Record<FontKind, readonly StackFamily[]>> = Object.freeze({
	sans: identifiers('system-ui', '-apple-system', 'sans-serif'),
	mono: identifiers('ui-monospace', 'SFMono-Regular', 'Menlo', 'Monaco', 'Consolas', 'monospace')
});

export const CONTENT_SPACING_VALUES: Readonly<Record<ContentSpacing, string>> = Object.freeze({
	compact: '1rem',
	normal: '1.5rem',
	spacious: '2rem'
});

// The accent style recolours bold text through its attribute rule; the weight stays.
export const BOLD_WEIGHT_VALUES: Readonly<Record<BoldStyle, number>> = Object.freeze({
	default: 600,
	heavier: 700,
	'color-accent': 600
});

/** The global settings that typography turns into tokens and attributes. */
export interface TypographySettings {
	font_family_sans: string;
	font_family_mono: string;
	font_size: number;
	line_height: number;
	content_spacing: ContentSpacing;
	paragraph_spacing: number;
	heading_font_weight: number;
	bold_style: BoldStyle;
	heading_1_size: number;
	heading_2_size: number;
	heading_3_size: number;
	heading_4_size: number;
	heading_5_size: number;
	heading_6_size: number;
	editor_padding_x: number;
	editor_padding_y: number;
	code_block_radius: number;
	table_cell_padding: number;
	blockquote_style: BlockquoteStyle;
	code_block_style: CodeBlockStyle;
}

/**
 * A family is any text the settings file holds, so a quote, backslash or line break in it is
 * escaped: unescaped, it would end the string early or void the whole declaration.
 */
function css_string(text: string): string {
	const escaped = text
		.replace(/["\\]/g, (character) => `\\${character}`)
		.replace(/[\n\r\f]/g, (character) => {
			return `\\${character.charCodeAt(0).toString(16)} `;
		});
	return `"${escaped}"`;
}

/** The settings' family, then the fallbacks of its kind. */
const stack_of = (family: string, kind: FontKind): StackFamily[] => [
	{ name: family, quoted: true },
	...FONT_FALLBACKS[kind]
];

/** The settings' family, then the fallbacks of its kind; `keep` leaves out the families it refuses. */
export function font_stack(family: string, kind: FontKind, keep: FamilyFilter = keep_all): string {
	return stack_of(family, kind)
		.filter(keep)
		.map((entry) => (entry.quoted ? css_string(entry.name) : entry.name))
		.join(', ');
}

/** The families of the two stacks that are looked up by name (all but the generic ones). */
export function stack_families(sans_family: string, mono_family: string): string[] {
	const named = (family: string, kind: FontKind) => stack_of(family, kind).filter((entry) => !is_generic_family(entry));
	return [...named(sans_family, 'sans'), ...named(mono_family, 'mono')].map((entry) => entry.name);
}

// JavaScript's own number text is the shortest decimal that reads back the same: 1, 0.9375.
const number_text = (value: number) => String(value);

/**
 * `--font-family-*` hold the settings' stacks as they are; `--font-sans` and `--font-mono`, which
 * the styles apply, hold them with only the families `keep` lets through (the installed ones).
 */
export function typography_tokens(settings: TypographySettings, keep: FamilyFilter = keep_all): StyleEntry[] {
	const sans = font_stack(settings.font_family_sans, 'sans');
	const mono = font_stack(settings.font_family_mono, 'mono');
	const applied_sans = font_stack(settings.font_family_sans, 'sans', keep);
	const applied_mono = font_stack(settings.font_family_mono, 'mono', keep);
	const heading_sizes = [
		settings.heading_1_size,
		settings.heading_2_size,
		settings.heading_3_size,
		settings.heading_4_size,
		settings.heading_5_size,
		settings.heading_6_size
	];
	return [
		['--font-family-sans', sans],
		['--font-family-mono', mono],
		['--font-sans', applied_sans],
		['--font-mono', applied_mono],
		['--editor-font-size', `${number_text(settings.font_size)}rem`],
		['--editor-line-height', number_text(settings.line_height)],
		['--editor-spacing', CONTENT_SPACING_VALUES[settings.content_spacing] ?? CONTENT_SPACING_VALUES.normal],
		['--editor-paragraph-spacing', `${number_text(settings.paragraph_spacing)}rem`],
		['--editor-heading-weight', number_text(settings.heading_font_weight)],
		['--editor-bold-weight', number_text(BOLD_WEIGHT_VALUES[settings.bold_style] ?? BOLD_WEIGHT_VALUES.default)],
		...heading_sizes.map((size, index): StyleEntry => [`--editor-heading-${index + 1}`, `${number_text(size)}em`]),
		['--editor-padding-x', `${number_text(settings.editor_padding_x)}rem`],
		['--editor-padding-y', `${number_text(settings.editor_padding_y)}rem`],
		['--editor-code-radius', `calc(var(--radius) * ${number_text(settings.code_block_radius)})`],
		['--editor-table-cell-padding', number_text(settings.table_cell_padding)]
	];
}

export function typography_attributes(settings: TypographySettings): AttributeEntry[] {
	return [
		['data-bold-style', settings.bold_style],
		['data-blockquote-style', settings.blockquote_style],
		['data-code-block-style', settings.code_block_style]
	];
}

let applied_typography_names: string[] = [];
let typography_cached = false;
let typography_generation = 0;

// Every field, so that a reactor that applies reads them all at once, even when the stacks wait.
const TYPOGRAPHY_FIELDS: Readonly<Record<keyof TypographySettings, true>> = Object.freeze({
	font_family_sans: true,
	font_family_mono: true,
	font_size: true,
	line_height: true,
	content_spacing: true,
	paragraph_spacing: true,
	heading_font_weight: true,
	bold_style: true,
	heading_1_size: true,
	heading_2_size: true,
	heading_3_size: true,
	heading_4_size: true,
	heading_5_size: true,
	heading_6_size: true,
	editor_padding_x: true,
	editor_padding_y: true,
	code_block_radius: true,
	table_cell_padding: true,
	blockquote_style: true,
	code_block_style: true
});

function typography_of(settings: TypographySettings): TypographySettings {
	const fields = Object.keys(TYPOGRAPHY_FIELDS) as (keyof TypographySettings)[];
	return Object.fromEntries(fields.map((field) => [field, settings[field]])) as unknown as TypographySettings;
}

function apply_typography_now(settings: TypographySettings, keep: FamilyFilter, cache: boolean): void {
	const root = page_root();
	if (root === null) return;
	const previous = [...applied_typography_names, ...take_replayed_tokens('typography')];
	const tokens = typography_tokens(settings, keep);
	const attributes = typography_attributes(settings);
	const tokens_changed = apply_style_properties(root, previous, tokens);
	const attributes_changed = apply_root_attributes(root, attributes);
	applied_typography_names = tokens.map(([name]) => name);

	if (!cache) return;
	if (!tokens_changed && !attributes_changed && typography_cached) return;
	typography_cached = true;
	merge_theme_cache({
		typography: { tokens: Object.fromEntries(tokens), attributes: Object.fromEntries(attributes) }
	});
}

/**
 * `cache` off for pages that must not touch the first-paint cache (Settings window, PDF page).
 * Applies at once when the installed families of its stacks are known, else once they are
 * (the replayed tokens stay meanwhile); a later apply wins over an earlier one still waiting.
 */
export function apply_typography(settings: TypographySettings, cache = true): Promise<void> {
	const typography = typography_of(settings);
	const generation = ++typography_generation;
	const families = stack_families(typography.font_family_sans, typography.font_family_mono);
	const keep = known_filter(families);
	if (keep !== null) {
		apply_typography_now(typography, keep, cache);
		return Promise.resolve();
	}
	return installed_filter(families).then((later) => {
		if (generation === typography_generation) apply_typography_now(typography, later, cache);
	});
}

export function apply_editor_width(characters: number): void {
	const root = page_root();
	if (root === null) return;
	apply_style_properties(root, [], [['--editor-column-limit', `${characters}ch`]]);
}
