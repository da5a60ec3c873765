// @vitest-environment node
import { describe, expect, it } from 'vitest';
import {
	THEME_COLOR_FIELDS,
	THEME_FIELD_VARIABLES,
	THEME_PRESETS,
	clamp_glass_blur,
	coerce_bullet_marker,
	combine_themes,
	find_theme,
	preset_by_id,
	resolve_effective_scheme,
	shown_glass_blur,
	zoom_factor,
	zoom_label,
	type Theme
} from './theme_model';

const custom: Theme = { ...THEME_PRESETS[0], id: 'c1', name: 'Mine', is_builtin: false };

describe('theme model', () => {
	it('has 25 colour fields, each with its own custom property', () => {
		expect(THEME_COLOR_FIELDS).toHaveLength(25);
		expect(new Set(THEME_COLOR_FIELDS.map((field) => THEME_FIELD_VARIABLES[field])).size).toBe(25);
		for (const theme of THEME_PRESETS) {
			expect(Object.keys(theme.light)).toEqual([...THEME_COLOR_FIELDS]);
			expect(Object.values(theme.dark).every((value) => value === null)).toBe(true);
		}
	});

	it('lists the presets first and falls back to "paper" for unknown ids', () => {
		const all = combine_themes([custom]);
		expect(all.map((theme) => theme.id)).toEqual(['obsidian', 'solarized', 'nordic', 'paper', 'c1']);
		expect(find_theme(all, 'c1')).toBe(custom);
		expect(find_theme(all, 'deleted-custom').id).toBe('paper');
		expect(find_theme(all, 'nordic').name).toBe('Nordic');
		expect(preset_by_id('nope').name).toBe('Paper Clean');
		expect(preset_by_id('solarized').description).toBe('Cyan & Amber');
	});

	it.each([
		['dark', 'light', 'dark'],
		['light', 'dark', 'light'],
		['system', 'dark', 'dark'],
		['system', 'light', 'light']
	] as const)('mode %s with a %s system is %s', (mode, system, expected) => {
		expect(resolve_effective_scheme(mode, system)).toBe(expected);
	});

	it.each([
		[41, 40],
		[-3, 0],
		[13.6, 14],
		[24, 24],
		[Number.POSITIVE_INFINITY, 24],
		[Number.NaN, 24],
		['12', 24]
	])('clamp_glass_blur(%s) is %s', (value, expected) => {
		expect(clamp_glass_blur(value)).toBe(expected);
	});

	it.each([
		['a GPU shows the default blur', 24, false, false, 24],
		['software compositing keeps the default plain', 24, false, true, 0],
		['a chosen blur shows on software compositing', 24, true, true, 24],
		['a chosen blur is clamped as ever', 64, true, true, 40],
		['a chosen zero stays off anywhere', 0, true, false, 0]
	])('shown_glass_blur: %s', (_what, value, chosen, software, expected) => {
		expect(shown_glass_blur(value, chosen, software)).toBe(expected);
	});

	it('coerces bullets and labels zoom steps', () => {
		expect([coerce_bullet_marker('+'), coerce_bullet_marker('*'), coerce_bullet_marker(null)]).toEqual(['-', '*', '-']);
		expect(zoom_label(67)).toBe('67%');
		expect(zoom_factor(125)).toBe(1.25);
	});
});
