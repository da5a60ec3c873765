// The theme records the settings hold, the four presets, and the small appearance constants that
// sit beside them. Pure: applying a theme to the page is theme_apply.ts.

export type AppearanceMode = 'light' | 'dark' | 'system';
export type BulletListMarker = '-' | '*';

/** The allowed values of `zoom_percent`, ascending. */
export const ZOOM_STEPS = [50, 67, 75, 80, 90, 100, 110, 125, 150, 175, 200, 250, 300] as const;
export const DEFAULT_ZOOM_PERCENT = 100;

export type ColorScheme = 'light' | 'dark';

export const APPEARANCE_MODES: readonly AppearanceMode[] = Object.freeze(['light', 'dark', 'system']);

export const THEME_PRESET_IDS = Object.freeze(['obsidian', 'solarized', 'nordic', 'paper'] as const);
export type ThemePresetId = (typeof THEME_PRESET_IDS)[number];
export const DEFAULT_THEME_ID: ThemePresetId = 'paper';

export const THEME_COLOR_FIELDS = Object.freeze([
	'accent_color',
	'background_color',
	'editor_text_color',
	'link_color',
	'bold_color',
	'italic_color',
	'heading_1_color',
	'heading_2_color',
	'heading_3_color',
	'heading_4_color',
	'heading_5_color',
	'heading_6_color',
	'blockquote_border_color',
	'blockquote_bg_color',
	'blockquote_text_color',
	'code_block_bg',
	'code_block_text_color',
	'inline_code_bg',
	'inline_code_text_color',
	'highlight_bg',
	'highlight_text_color',
	'selection_bg',
	'caret_color',
	'table_border_color',
	'table_header_bg'
] as const);
export type ThemeColorField = (typeof THEME_COLOR_FIELDS)[number];

/**
 * The custom property each field sets. The accent sets the three accent channels instead
 * (theme_apply.ts) and is read back through the first palette slot.
 */
export const THEME_FIELD_VARIABLES: Readonly<Record<ThemeColorField, string>> = Object.freeze({
	accent_color: '--palette-1',
	background_color: '--background',
	editor_text_color: '--editor-text',
	link_color: '--editor-link',
	bold_color: '--editor-bold-color',
	italic_color: '--editor-italic-color',
	heading_1_color: '--editor-heading-1-color',
	heading_2_color: '--editor-heading-2-color',
	heading_3_color: '--editor-heading-3-color',
	heading_4_color: '--editor-heading-4-color',
	heading_5_color: '--editor-heading-5-color',
	heading_6_color: '--editor-heading-6-color',
	blockquote_border_color: '--editor-blockquote-border',
	blockquote_bg_color: '--editor-blockquote-bg',
	blockquote_text_color: '--editor-blockquote-text',
	code_block_bg: '--editor-code-bg',
	code_block_text_color: '--editor-code-block-text',
	inline_code_bg: '--editor-code-inline-bg',
	inline_code_text_color: '--editor-code-inline-text',
	highlight_bg: '--editor-mark-bg',
	highlight_text_color: '--editor-mark-text',
	selection_bg: '--editor-selection-bg',
	caret_color: '--caret-color',
	table_border_color: '--editor-table-border',
	table_header_bg: '--editor-table-header-bg'
});

export const HEADING_COLOR_FIELDS: readonly ThemeColorField[] = Object.freeze([
	'heading_1_color',
	'heading_2_color',
	'heading_3_color',
	'heading_4_color',
	'heading_5_color',
	'heading_6_color'
]);

/** Each field a normalised hex colour, or null for the preset's own colour. */
export type ThemeVariant = Record<ThemeColorField, string | null>;

export interface Theme {
	id: string;
	name: string;
	description: string;
	preset_id: ThemePresetId;
	is_builtin: boolean;
	light: ThemeVariant;
	dark: ThemeVariant;
}

export function is_color_field(value: unknown): value is ThemeColorField {
	return typeof value === 'string' && (THEME_COLOR_FIELDS as readonly string[]).includes(value);
}

export function is_preset_id(value: unknown): value is ThemePresetId {
	return typeof value === 'string' && (THEME_PRESET_IDS as readonly string[]).includes(value);
}

export function empty_theme_variant(): ThemeVariant {
	return Object.fromEntries(THEME_COLOR_FIELDS.map((field) => [field, null])) as ThemeVariant;
}

function builtin_theme(id: ThemePresetId, name: string, description: string): Theme {
	const light = Object.freeze(empty_theme_variant());
	const dark = Object.freeze(empty_theme_variant());
	return Object.freeze({ id, name, description, preset_id: id, is_builtin: true, light, dark });
}

export const THEME_PRESETS: readonly Theme[] = Object.freeze([
	builtin_theme('obsidian', 'Obsidian', 'Deep Violet Glow'),
	builtin_theme('solarized', 'Solarized', 'Cyan & Amber'),
	builtin_theme('nordic', 'Nordic', 'Arctic Glacial'),
	builtin_theme('paper', 'Paper Clean', 'Warm Minimal')
]);

const PAPER_THEME = THEME_PRESETS[THEME_PRESETS.length - 1];

/** An unknown id gives the last preset, "paper". */
export function preset_by_id(id: string): Theme {
	return THEME_PRESETS.find((theme) => theme.id === id) ?? PAPER_THEME;
}

export function combine_themes(user_themes: readonly Theme[]): Theme[] {
	return [...THEME_PRESETS, ...user_themes];
}

/** A deleted or unknown id falls back to "paper". */
export function find_theme(themes: readonly Theme[], id: string): Theme {
	return themes.find((theme) => theme.id === id) ?? PAPER_THEME;
}

export function resolve_effective_scheme(mode: AppearanceMode, system_scheme: ColorScheme): ColorScheme {
	return mode === 'system' ? system_scheme : mode;
}

export function zoom_factor(percent: number): number {
	return percent / 100;
}

export function zoom_label(percent: number): string {
	return `${percent}%`;
}

export const GLASS_BLUR_MIN_PX = 0;
export const GLASS_BLUR_MAX_PX = 40;
export const GLASS_BLUR_STEP_PX = 4;
export const DEFAULT_GLASS_BLUR_PX = 24;

export function clamp_glass_blur(value: unknown): number {
	if (typeof value !== 'number' || !Number.isFinite(value)) return DEFAULT_GLASS_BLUR_PX;
	return Math.min(GLASS_BLUR_MAX_PX, Math.max(GLASS_BLUR_MIN_PX, Math.round(value)));
}

/**
 * The blur the page shows. Where web views composite on the CPU a blurred backdrop costs much of
 * every frame, so the glass stays plain there unless the user set a blur themselves.
 */
export function shown_glass_blur(value: unknown, chosen: boolean, software_compositing: boolean): number {
	return software_compositing && !chosen ? 0 : clamp_glass_blur(value);
}

export const BULLET_LIST_MARKERS: readonly BulletListMarker[] = Object.freeze(['-', '*']);
export const DEFAULT_BULLET_LIST_MARKER: BulletListMarker = '-';

export function coerce_bullet_marker(value: unknown): BulletListMarker {
	return BULLET_LIST_MARKERS.find((marker) => marker === value) ?? DEFAULT_BULLET_LIST_MARKER;
}
