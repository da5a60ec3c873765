import { flushSync } from 'svelte';
import { describe, expect, it } from 'vitest';
import { empty_theme_variant, THEME_PRESETS, type Theme } from '../theme/theme_model';
import { GLOBAL_SETTING_DEFAULTS, VAULT_SETTING_DEFAULTS } from './settings_schema';
import { AppSettingsStore } from './settings_store.svelte';

const custom: Theme = {
	id: 'c1',
	name: 'Mine',
	description: '',
	preset_id: 'nordic',
	is_builtin: false,
	light: empty_theme_variant(),
	dark: empty_theme_variant()
};

describe('AppSettingsStore', () => {
	it('starts with copies of the defaults, unloaded, on "paper"', () => {
		const store = new AppSettingsStore();
		expect(store.global).toEqual(GLOBAL_SETTING_DEFAULTS);
		expect(store.global).not.toBe(GLOBAL_SETTING_DEFAULTS);
		expect(store.vault).toEqual(VAULT_SETTING_DEFAULTS);
		expect(store.vault_id).toBeNull();
		expect(store.loaded).toBe(false);
		expect(store.hotkeys_config).toEqual({ bindings: [] });
		expect(store.active_theme.id).toBe('paper');
		expect(store.all_themes).toEqual(THEME_PRESETS);
	});

	it('derives the themes and the effective scheme from their inputs', () => {
		const store = new AppSettingsStore();
		store.set_user_themes([custom]);
		store.set_active_theme_id('c1');
		expect(store.all_themes.map((theme) => theme.id)).toEqual(['obsidian', 'solarized', 'nordic', 'paper', 'c1']);
		expect(store.active_theme).toBe(custom);
		store.set_user_themes([]);
		expect(store.active_theme.id).toBe('paper');

		expect(store.effective_scheme).toBe('light');
		store.set_system_scheme('dark');
		expect(store.effective_scheme).toBe('dark');
		store.patch_global({ appearance_mode: 'light' });
		expect(store.appearance_mode).toBe('light');
		expect(store.effective_scheme).toBe('light');
	});

	it('replaces the record on every patch, so readers of a single key are told', () => {
		const store = new AppSettingsStore();
		const zooms: number[] = [];
		const stop = $effect.root(() => {
			$effect(() => {
				zooms.push(store.global.zoom_percent);
			});
		});
		flushSync();
		const before = store.global;
		store.patch_global({ zoom_percent: 125 });
		flushSync();
		expect(store.global).not.toBe(before);
		expect(store.global.font_size).toBe(1);
		expect(zooms).toEqual([100, 125]);
		stop();
	});

	it('sets the vault id and its values together, and patches them apart', () => {
		const store = new AppSettingsStore();
		store.set_vault('v1', { ...VAULT_SETTING_DEFAULTS, show_hidden_files: true });
		store.patch_vault({ attachment_folder: 'media' });
		expect(store.vault_id).toBe('v1');
		expect(store.vault).toEqual({ ...VAULT_SETTING_DEFAULTS, show_hidden_files: true, attachment_folder: 'media' });
		store.set_vault(null, VAULT_SETTING_DEFAULTS);
		expect(store.vault_id).toBeNull();
		expect(store.vault).toEqual(VAULT_SETTING_DEFAULTS);
	});
});
