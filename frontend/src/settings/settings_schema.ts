// The meaning of every stored setting: the back end keeps whatever JSON it is sent, so every value
// read from it or set by the user passes through `coerce_setting` before it reaches the store.

import { DEFAULT_ZOOM_PERCENT, ZOOM_STEPS, type AppearanceMode, type BulletListMarker } from '../theme/theme_model';
import type { BlockquoteStyle, BoldStyle, CodeBlockStyle, ContentSpacing } from '../theme/typography';

// The theme model and the typography own these values; the schema makes them settings.
export { DEFAULT_ZOOM_PERCENT, ZOOM_STEPS };
export type { AppearanceMode, BlockquoteStyle, BoldStyle, BulletListMarker, CodeBlockStyle, ContentSpacing };

export interface GlobalSettings {
	appearance_mode: AppearanceMode;
	glass_blur_px: number;
	zoom_percent: number;
	font_family_sans: string;
	font_size: number;
	line_height: number;
	paragraph_spacing: number;
	content_spacing: ContentSpacing;
	heading_font_weight: number;
	heading_1_size: number;
	heading_2_size: number;
	heading_3_size: number;
	heading_4_size: number;
	heading_5_size: number;
	heading_6_size: number;
	editor_max_width_ch: number;
	editor_padding_x: number;
	editor_padding_y: number;
	bold_style: BoldStyle;
	blockquote_style: BlockquoteStyle;
	table_cell_padding: number;
	bullet_list_marker: BulletListMarker;
	font_family_mono: string;
	code_block_style: CodeBlockStyle;
	code_block_radius: number;
	autosave_enabled: boolean;
	autosave_delay_ms: number;
	show_vault_dashboard_on_open: boolean;
	confirm_window_close: boolean;
}

export interface VaultSettings {
	attachment_folder: string;
	store_attachments_with_note: boolean;
	show_hidden_files: boolean;
	show_non_markdown_folders: boolean;
}

export type GlobalSettingKey = keyof GlobalSettings;
export type VaultSettingKey = keyof VaultSettings;

export const GLOBAL_SETTING_DEFAULTS: Readonly<GlobalSettings> = Object.freeze({
	appearance_mode: 'system',
	glass_blur_px: 24,
	zoom_percent: DEFAULT_ZOOM_PERCENT,
	font_family_sans: 'Inter',
	font_size: 1,
	line_height: 1.75,
	paragraph_spacing: 1.5,
	content_spacing: 'normal',
	heading_font_weight: 500,
	heading_1_size: 1.75,
	heading_2_size: 1.1875,
	heading_3_size: 1.125,
	heading_4_size: 1.0625,
	heading_5_size: 1,
	heading_6_size: 0.875,
	editor_max_width_ch: 85,
	editor_padding_x: 2,
	editor_padding_y: 3,
	bold_style: 'default',
	blockquote_style: 'default',
	table_cell_padding: 0.65,
	bullet_list_marker: '-',
	font_family_mono: 'JetBrains Mono',
	code_block_style: 'default',
	code_block_radius: 0.75,
	autosave_enabled: true,
	autosave_delay_ms: 2000,
	show_vault_dashboard_on_open: true,
	confirm_window_close: false
});

export const VAULT_SETTING_DEFAULTS: Readonly<VaultSettings> = Object.freeze({
	attachment_folder: '.assets',
	store_attachments_with_note: false,
	show_hidden_files: false,
	show_non_markdown_folders: false
});

export const GLOBAL_SETTING_KEYS = Object.freeze(Object.keys(GLOBAL_SETTING_DEFAULTS) as GlobalSettingKey[]);
export const VAULT_SETTING_KEYS = Object.freeze(Object.keys(VAULT_SETTING_DEFAULTS) as VaultSettingKey[]);

export const SETTING_CHOICES: Readonly<Record<string, readonly string[]>> = Object.freeze({
	appearance_mode: ['light', 'dark', 'system'],
	content_spacing: ['compact', 'normal', 'spacious'],
	bold_style: ['default', 'heavier', 'color-accent'],
	blockquote_style: ['default', 'minimal', 'accent-bar'],
	bullet_list_marker: ['-', '*'],
	code_block_style: ['default', 'borderless', 'filled']
});

export const SETTING_STEPS: Readonly<Record<string, readonly number[]>> = Object.freeze({
	zoom_percent: ZOOM_STEPS
});

export type ValueFormat = (value: number) => string;

export interface SettingRange {
	min: number;
	max: number;
	/** The step of the slider; stored values are not rounded to it. */
	step: number;
	format: ValueFormat;
}

/** The value rounded to `decimals`, without trailing zeros, then the unit. */
export function unit_format(unit: string, decimals: number): ValueFormat {
	return (value) => `${Number(value.toFixed(decimals))}${unit}`;
}

const format_glass_blur: ValueFormat = (value) => (value === 0 ? 'Off' : `${value}px`);

const range = (min: number, max: number, step: number, format: ValueFormat): SettingRange =>
	Object.freeze({ min, max, step, format });

const heading_size = (min: number, max: number) => range(min, max, 0.0625, unit_format('em', 4));

export const SETTING_RANGES: Readonly<Record<string, SettingRange>> = Object.freeze({
	glass_blur_px: range(0, 40, 4, format_glass_blur),
	font_size: range(0.875, 1.25, 0.0625, unit_format('rem', 4)),
	line_height: range(1, 2, 0.05, unit_format('', 2)),
	paragraph_spacing: range(0, 3, 0.125, unit_format('rem', 3)),
	heading_font_weight: range(300, 700, 100, unit_format('', 0)),
	heading_1_size: heading_size(1.25, 2.5),
	heading_2_size: heading_size(1, 2),
	heading_3_size: heading_size(0.875, 1.75),
	heading_4_size: heading_size(0.875, 1.5),
	heading_5_size: heading_size(0.75, 1.25),
	heading_6_size: heading_size(0.75, 1.125),
	editor_max_width_ch: range(60, 140, 5, unit_format('ch', 0)),
	editor_padding_x: range(0.5, 6, 0.25, unit_format('rem', 2)),
	editor_padding_y: range(0, 6, 0.25, unit_format('rem', 2)),
	table_cell_padding: range(0.25, 1.5, 0.05, unit_format('×', 2)),
	code_block_radius: range(0, 1.5, 0.125, unit_format('×', 3)),
	autosave_delay_ms: range(500, 10000, 100, unit_format('ms', 0))
});

const has_own = (table: object, key: string) => Object.prototype.hasOwnProperty.call(table, key);

export function is_global_setting_key(key: unknown): key is GlobalSettingKey {
	return typeof key === 'string' && has_own(GLOBAL_SETTING_DEFAULTS, key);
}

export function is_vault_setting_key(key: unknown): key is VaultSettingKey {
	return typeof key === 'string' && has_own(VAULT_SETTING_DEFAULTS, key);
}

/** Walks the steps in order and moves only on a strictly closer one, so ties go to the earlier step. */
export function nearest_step(steps: readonly number[], value: number): number {
	let best = steps[0];
	for (const step of steps) {
		if (Math.abs(step - value) < Math.abs(best - value)) best = step;
	}
	return best;
}

export function coerce_setting(key: string, fallback: unknown, value: unknown): unknown {
	if (has_own(SETTING_CHOICES, key)) {
		return typeof value === 'string' && SETTING_CHOICES[key].includes(value) ? value : fallback;
	}
	if (typeof fallback === 'number') {
		// A numeric text such as "100" is not a number here.
		if (typeof value !== 'number' || !Number.isFinite(value)) return fallback;
		if (has_own(SETTING_STEPS, key)) return nearest_step(SETTING_STEPS[key], value);
		if (has_own(SETTING_RANGES, key)) {
			const { min, max } = SETTING_RANGES[key];
			return Math.min(max, Math.max(min, value));
		}
		return value;
	}
	if (typeof fallback === 'boolean') return typeof value === 'boolean' ? value : fallback;
	// Kept untrimmed: a family or folder name may carry its own blanks.
	return typeof value === 'string' && value.trim() !== '' ? value : fallback;
}

export function coerce_global_setting<K extends GlobalSettingKey>(key: K, value: unknown): GlobalSettings[K] {
	return coerce_setting(key, GLOBAL_SETTING_DEFAULTS[key], value) as GlobalSettings[K];
}

export function coerce_vault_setting<K extends VaultSettingKey>(key: K, value: unknown): VaultSettings[K] {
	return coerce_setting(key, VAULT_SETTING_DEFAULTS[key], value) as VaultSettings[K];
}

/** The schema's global keys of the map, coerced, in the map's order; every other key is dropped. */
export function coerce_global_settings(map: Readonly<Record<string, unknown>>): Partial<GlobalSettings> {
	const result: Record<string, unknown> = {};
	for (const [key, value] of Object.entries(map)) {
		if (is_global_setting_key(key)) result[key] = coerce_global_setting(key, value);
	}
	return result as Partial<GlobalSettings>;
}

export function coerce_vault_settings(map: Readonly<Record<string, unknown>>): Partial<VaultSettings> {
	const result: Record<string, unknown> = {};
	for (const [key, value] of Object.entries(map)) {
		if (is_vault_setting_key(key)) result[key] = coerce_vault_setting(key, value);
	}
	return result as Partial<VaultSettings>;
}
