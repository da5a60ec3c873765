// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { THEME_PRESETS, empty_theme_variant, type Theme } from './theme_model';
import {
	copy_theme,
	parse_color_edit,
	parse_color_reset,
	read_stored_theme,
	read_stored_themes,
	unique_theme_name
} from './theme_records';

const stored = (overrides: Record<string, unknown> = {}) => ({
	id: 'c1',
	name: 'Mine',
	description: 'Mostly blue',
	preset_id: 'nordic',
	is_builtin: false,
	light: {},
	dark: {},
	...overrides
});

const obsidian = THEME_PRESETS[0];
const paper = THEME_PRESETS[3];
const named = (name: string): Theme => ({ ...paper, id: name, name, is_builtin: false });

describe('reading stored custom themes', () => {
	it.each([
		['the id of a preset', stored({ id: 'paper' })],
		['an empty id', stored({ id: '' })],
		['a blank name', stored({ name: '   ' })],
		['a missing name', stored({ name: undefined })],
		['a missing dark variant', stored({ dark: undefined })],
		['an array as variant', stored({ light: [] })],
		['an array', [stored()]],
		['a text', 'theme']
	])('drops one with %s', (_, value) => {
		expect(read_stored_theme(value)).toBeNull();
	});

	it('normalises colours, drops unknown fields and defaults the rest', () => {
		const theme = read_stored_theme(
			stored({
				name: ' Mine ',
				description: 3,
				preset_id: 'sepia',
				is_builtin: true,
				light: { accent_color: 'rgb(255 0 0)', link_color: 'not a colour', bold_color: 12, extra: '#fff' },
				dark: { background_color: '#abc' }
			})
		);
		expect(theme).toEqual({
			id: 'c1',
			name: ' Mine ',
			description: '',
			preset_id: 'paper',
			is_builtin: false,
			light: { ...empty_theme_variant(), accent_color: '#FF0000' },
			dark: { ...empty_theme_variant(), background_color: '#AABBCC' }
		});
	});

	it('keeps the qualifying themes of a list in order and reads anything else as none', () => {
		const list = [stored({ id: 'a' }), 3, stored({ id: 'paper' }), stored({ id: 'b' })];
		expect(read_stored_themes(list).map((theme) => theme.id)).toEqual(['a', 'b']);
		expect(read_stored_themes({ a: stored() })).toEqual([]);
		expect(read_stored_themes(null)).toEqual([]);
	});
});

describe('naming copies', () => {
	it.each([
		['Obsidian', 'custom', [], 'Obsidian (custom)'],
		['Obsidian', 'custom', ['Obsidian (custom)'], 'Obsidian (custom 2)'],
		['Obsidian', 'custom', ['Obsidian (custom)', 'Obsidian (custom 2)'], 'Obsidian (custom 3)'],
		['Obsidian', 'custom', ['Obsidian (custom 2)'], 'Obsidian (custom)'],
		['Paper Clean', 'copy', ['Paper Clean (copy)'], 'Paper Clean (copy 2)']
	])('%s with %s among %j gives %s', (base, word, names, expected) => {
		const themes = [...THEME_PRESETS, ...names.map(named)];
		expect(unique_theme_name(base, word, themes)).toBe(expected);
	});

	it('copies a built-in theme as a custom one with its own variants', () => {
		const copy = copy_theme(obsidian, 'new-id', 'custom', THEME_PRESETS);
		expect(copy).toMatchObject({ id: 'new-id', name: 'Obsidian (custom)', preset_id: 'obsidian', is_builtin: false });
		expect(copy.description).toBe('Deep Violet Glow');
		expect(copy.light).toEqual(obsidian.light);
		expect(copy.light).not.toBe(obsidian.light);
	});
});

describe('action payloads', () => {
	it.each([
		[
			{ scheme: 'dark', field: 'link_color', value: 'f80' },
			{ scheme: 'dark', field: 'link_color', value: '#FF8800' }
		],
		[
			{ scheme: 'light', field: 'caret_color', value: null },
			{ scheme: 'light', field: 'caret_color', value: null }
		],
		[{ scheme: 'light', field: 'caret_color', value: 'red' }, null],
		[{ scheme: 'light', field: 'caret_color' }, null],
		[{ scheme: 'sepia', field: 'caret_color', value: '#fff' }, null],
		[{ scheme: 'light', field: 'name', value: '#fff' }, null],
		['#fff', null]
	])('colour edit %j', (payload, expected) => {
		expect(parse_color_edit(payload)).toEqual(expected);
	});

	it('drops names that are not colour fields from a reset', () => {
		expect(parse_color_reset({ scheme: 'dark', fields: ['link_color', 'id', 3] })).toEqual({
			scheme: 'dark',
			fields: ['link_color']
		});
		expect(parse_color_reset({ scheme: 'dark' })).toBeNull();
	});
});
