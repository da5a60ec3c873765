import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { THEME_CACHE_KEY } from './theme_cache';

// The applies remember per page what they set: every test loads a fresh page's modules.
async function page() {
	vi.resetModules();
	const [{ flushSync }, { AppSettingsStore }, reactors, { ActionRegistry }, { ACTION_IDS }] = await Promise.all([
		import('svelte'),
		import('../settings/settings_store.svelte'),
		import('./appearance_reactors.svelte'),
		import('../core/action_registry'),
		import('../core/action_ids')
	]);
	return { flushSync, store: new AppSettingsStore(), reactors, ActionRegistry, ACTION_IDS };
}

const root = () => document.documentElement;
const inline = (name: string) => root().style.getPropertyValue(name);
const cache = () => JSON.parse(localStorage.getItem(THEME_CACHE_KEY) ?? 'null');

let stops: (() => void)[] = [];

beforeEach(() => {
	for (const name of root().getAttributeNames()) if (name !== 'lang') root().removeAttribute(name);
	root().removeAttribute('style');
	localStorage.clear();
});

afterEach(() => {
	for (const stop of stops) stop();
	stops = [];
});

describe('theme_apply_reactor', () => {
	it('applies once the settings are loaded and again on every change of theme or scheme', async () => {
		const { flushSync, store, reactors } = await page();
		stops.push(reactors.theme_apply_reactor({ settings_store: store, cache: true }));
		store.set_active_theme_id('nordic');
		flushSync();
		expect(root().hasAttribute('data-theme-preset')).toBe(false);

		store.mark_loaded();
		flushSync();
		expect(root().getAttribute('data-theme-preset')).toBe('nordic');
		expect(root().getAttribute('data-color-scheme')).toBe('light');
		expect(cache()).toMatchObject({ preset: 'nordic', mode: 'system' });

		store.set_system_scheme('dark');
		flushSync();
		expect(root().getAttribute('data-color-scheme')).toBe('dark');

		const active = store.active_theme;
		store.set_user_themes([
			{ ...active, id: 'c1', is_builtin: false, dark: { ...active.dark, caret_color: '#FF0000' } }
		]);
		store.set_active_theme_id('c1');
		flushSync();
		expect(inline('--caret-color')).toBe('#FF0000');

		store.patch_global({ appearance_mode: 'light' });
		flushSync();
		expect(root().getAttribute('data-color-scheme')).toBe('light');
		expect(inline('--caret-color')).toBe('');
		expect(cache().mode).toBe('light');
	});

	it("tells the shell the page's own scheme, and null while the page follows the system", async () => {
		const { flushSync, store, reactors } = await page();
		const told: (string | null)[] = [];
		stops.push(
			reactors.theme_apply_reactor({ settings_store: store, cache: false, set_shell_theme: (s) => told.push(s) })
		);
		flushSync();
		expect(told).toEqual([]);
		store.mark_loaded();
		flushSync();
		store.patch_global({ appearance_mode: 'dark' });
		flushSync();
		// Another theme in the same scheme tells it nothing new.
		store.set_active_theme_id('nordic');
		flushSync();
		store.patch_global({ appearance_mode: 'light' });
		flushSync();
		store.patch_global({ appearance_mode: 'system' });
		flushSync();
		expect(told).toEqual([null, 'dark', 'light', null]);
	});

	it('leaves the cache alone without the cache flag', async () => {
		const { flushSync, store, reactors } = await page();
		stops.push(reactors.theme_apply_reactor({ settings_store: store, cache: false }));
		store.mark_loaded();
		store.set_active_theme_id('obsidian');
		flushSync();
		expect(root().getAttribute('data-theme-preset')).toBe('obsidian');
		expect(localStorage.getItem(THEME_CACHE_KEY)).toBeNull();
	});
});

describe('glass, typography and editor width reactors', () => {
	it('apply the glass blur at once, before the settings load', async () => {
		const { flushSync, store, reactors } = await page();
		stops.push(reactors.glass_blur_reactor({ settings_store: store, software_compositing: false }));
		flushSync();
		expect(inline('--glass-blur')).toBe('24px');
		store.patch_global({ glass_blur_px: 0 });
		flushSync();
		expect(root().getAttribute('data-glass')).toBe('off');
	});

	it('keep the glass plain on software compositing until the user sets a blur', async () => {
		const { flushSync, store, reactors } = await page();
		stops.push(reactors.glass_blur_reactor({ settings_store: store, software_compositing: true }));
		const shown = () => [inline('--glass-blur'), root().getAttribute('data-glass')].join(' ');
		flushSync();
		expect(shown()).toBe('0px off');
		// The default read from a file without the key stays the machine's look.
		store.mark_global_keys_chosen(['glass_blur_px'], []);
		store.patch_global({ glass_blur_px: 24 });
		flushSync();
		expect(shown()).toBe('0px off');
		store.mark_global_keys_chosen([], ['glass_blur_px']);
		flushSync();
		expect(shown()).toBe('24px on');
		store.patch_global({ glass_blur_px: 8 });
		flushSync();
		expect(shown()).toBe('8px on');
	});

	it('apply the typography once loaded and the editor width at once', async () => {
		const { flushSync, store, reactors } = await page();
		stops.push(reactors.typography_apply_reactor({ settings_store: store, cache: true }));
		stops.push(reactors.editor_width_reactor({ settings_store: store }));
		flushSync();
		expect(inline('--editor-column-limit')).toBe('85ch');
		expect(inline('--editor-font-size')).toBe('');

		store.mark_loaded();
		flushSync();
		expect(inline('--editor-font-size')).toBe('1rem');
		store.patch_global({ font_size: 1.125, code_block_style: 'filled', editor_max_width_ch: 120 });
		flushSync();
		expect(inline('--editor-font-size')).toBe('1.125rem');
		expect(root().getAttribute('data-code-block-style')).toBe('filled');
		expect(inline('--editor-column-limit')).toBe('120ch');
		expect(cache().typography.attributes['data-code-block-style']).toBe('filled');
	});
});

describe('system_scheme_reactor', () => {
	it('turns every system change into the action until stopped', async () => {
		const { store, reactors, ActionRegistry, ACTION_IDS } = await page();
		const registry = new ActionRegistry();
		registry.register({
			id: ACTION_IDS.theme_system_scheme_changed,
			label: 'System Appearance Changed',
			execute: (scheme) => store.set_system_scheme(scheme as 'light' | 'dark')
		});
		let notify: (scheme: 'light' | 'dark') => void = () => {};
		const unsubscribe = vi.fn();
		const stop = reactors.system_scheme_reactor({
			theme_service: {
				subscribe_system_scheme: (callback) => {
					notify = callback;
					return unsubscribe;
				}
			},
			action_registry: registry
		});
		notify('dark');
		await Promise.resolve();
		expect(store.system_scheme).toBe('dark');
		stop();
		expect(unsubscribe).toHaveBeenCalledTimes(1);
	});
});
