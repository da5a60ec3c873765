import { describe, expect, it } from 'vitest';
import {
	coerce_global_setting,
	coerce_global_settings,
	coerce_vault_setting,
	coerce_vault_settings,
	GLOBAL_SETTING_DEFAULTS,
	GLOBAL_SETTING_KEYS,
	nearest_step,
	SETTING_CHOICES,
	SETTING_RANGES,
	unit_format,
	VAULT_SETTING_KEYS,
	ZOOM_STEPS,
	type GlobalSettingKey
} from './settings_schema';

describe('settings schema', () => {
	it('knows 29 global and 4 vault keys, every range default inside its range', () => {
		expect(GLOBAL_SETTING_KEYS).toHaveLength(29);
		expect(VAULT_SETTING_KEYS).toEqual([
			'attachment_folder',
			'store_attachments_with_note',
			'show_hidden_files',
			'show_non_markdown_folders'
		]);
		expect(Object.keys(SETTING_RANGES)).toHaveLength(17);
		for (const [key, { min, max }] of Object.entries(SETTING_RANGES)) {
			const fallback = GLOBAL_SETTING_DEFAULTS[key as GlobalSettingKey] as number;
			expect(fallback, key).toBeGreaterThanOrEqual(min);
			expect(fallback, key).toBeLessThanOrEqual(max);
		}
		for (const [key, choices] of Object.entries(SETTING_CHOICES)) {
			expect(choices, key).toContain(GLOBAL_SETTING_DEFAULTS[key as GlobalSettingKey]);
		}
	});

	it.each<[GlobalSettingKey, unknown, unknown]>([
		// choices: exact and case-sensitive
		['appearance_mode', 'dark', 'dark'],
		['appearance_mode', 'Dark', 'system'],
		['bullet_list_marker', '+', '-'],
		['bold_style', 7, 'default'],
		// ranges: clamped, not rounded to the step
		['font_size', 2, 1.25],
		['font_size', 3, 1.25],
		['font_size', 0.1, 0.875],
		['font_size', 0.9, 0.9],
		['font_size', '1', 1],
		['font_size', Number.NaN, 1],
		['font_size', Number.POSITIVE_INFINITY, 1],
		['font_size', null, 1],
		['glass_blur_px', -3, 0],
		['autosave_delay_ms', 20_000, 10_000],
		// steps: the nearest, ties to the smaller
		['zoom_percent', 112, 110],
		['zoom_percent', 118, 125],
		['zoom_percent', 117.5, 110],
		['zoom_percent', 105, 100],
		['zoom_percent', 71, 67],
		['zoom_percent', 1000, 300],
		['zoom_percent', 0, 50],
		['zoom_percent', '100', 100],
		// texts: blank gives the default, the value itself is kept untrimmed
		['font_family_sans', '   ', 'Inter'],
		['font_family_sans', '', 'Inter'],
		['font_family_sans', '  Lato ', '  Lato '],
		['font_family_mono', 12, 'JetBrains Mono'],
		// booleans: only a boolean counts
		['autosave_enabled', 'true', true],
		['confirm_window_close', 'true', false],
		['confirm_window_close', true, true],
		['show_vault_dashboard_on_open', 0, true]
	])('coerces %s of %j to %j', (key, value, expected) => {
		expect(coerce_global_setting(key, value)).toEqual(expected);
	});

	it.each([
		['attachment_folder', '', '.assets'],
		['attachment_folder', 'media', 'media'],
		['show_hidden_files', 'yes', false],
		['show_non_markdown_folders', true, true]
	] as const)('coerces the vault setting %s of %j to %j', (key, value, expected) => {
		expect(coerce_vault_setting(key, value)).toBe(expected);
	});

	it('keeps only schema keys of a stored map, in its order', () => {
		const stored = JSON.parse('{"user_themes": [], "font_size": 9, "__proto__": 1, "zoom_percent": 90}');
		const coerced = coerce_global_settings(stored);
		expect(Object.entries(coerced)).toEqual([
			['font_size', 1.25],
			['zoom_percent', 90]
		]);
		expect(coerce_vault_settings({ starred_paths: ['a.md'], show_hidden_files: true })).toEqual({
			show_hidden_files: true
		});
	});

	it('finds the nearest step from the first member on', () => {
		expect(nearest_step(ZOOM_STEPS, 70)).toBe(67);
		expect(nearest_step([10, 20], 15)).toBe(10);
	});

	it('formats values for display', () => {
		expect(unit_format('rem', 4)(1)).toBe('1rem');
		expect(unit_format('rem', 4)(1.0625)).toBe('1.0625rem');
		expect(unit_format('', 2)(1.75)).toBe('1.75');
		expect(unit_format('×', 2)(0.6500000001)).toBe('0.65×');
		expect(SETTING_RANGES.glass_blur_px.format(0)).toBe('Off');
		expect(SETTING_RANGES.glass_blur_px.format(40)).toBe('40px');
		expect(SETTING_RANGES.heading_2_size.format(1.1875)).toBe('1.1875em');
		expect(SETTING_RANGES.autosave_delay_ms.format(2000)).toBe('2000ms');
	});
});
