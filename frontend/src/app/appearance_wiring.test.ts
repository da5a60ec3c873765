import { flushSync } from 'svelte';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { install_fake_bridge, type FakeBridge } from '../testing/fake_bridge';
import { ACTION_IDS } from '../core/action_ids';
import { create_document_window_app } from './composition_root';
import { create_document_window_ports } from './ports';
import { THEME_CACHE_KEY } from '../theme/theme_cache';

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
const config = { reset_app_state: false, bootstrap_default_vault_path: null };
const root = () => document.documentElement;
const inline = (name: string) => root().style.getPropertyValue(name);
const cache = () => JSON.parse(localStorage.getItem(THEME_CACHE_KEY) ?? 'null');

/** A system colour scheme the test can switch, as the web view's media query reports it. */
function fake_system_scheme(initial: 'light' | 'dark') {
	const listeners = new Set<(event: { matches: boolean }) => void>();
	const query = {
		matches: initial === 'dark',
		addEventListener: (_type: string, listener: (event: { matches: boolean }) => void) => listeners.add(listener),
		removeEventListener: (_type: string, listener: (event: { matches: boolean }) => void) => listeners.delete(listener)
	};
	vi.stubGlobal('matchMedia', () => query);
	return {
		listeners,
		change(scheme: 'light' | 'dark') {
			query.matches = scheme === 'dark';
			for (const listener of listeners) listener({ matches: query.matches });
		}
	};
}

describe('appearance in a document window', () => {
	let bridge: FakeBridge;
	let stored: Record<string, unknown>;

	beforeEach(() => {
		for (const name of root().getAttributeNames()) if (name !== 'lang') root().removeAttribute(name);
		root().removeAttribute('style');
		localStorage.clear();
		bridge = install_fake_bridge('main');
		stored = {};
		bridge.answer('get_settings', (payload) => {
			const { keys } = payload as { keys: string[] };
			return Object.fromEntries(keys.filter((key) => key in stored).map((key) => [key, stored[key]]));
		});
		bridge.answer('set_settings', (payload) => {
			Object.assign(stored, (payload as { entries: object }).entries);
			return null;
		});
	});
	afterEach(() => {
		bridge.uninstall();
		vi.unstubAllGlobals();
	});

	const start = () =>
		create_document_window_app({ ports: create_document_window_ports(), default_mount_config: config });

	it('applies the stored theme, typography, width and blur once the settings are loaded', async () => {
		stored = {
			active_theme_id: 'nordic',
			appearance_mode: 'dark',
			editor_max_width_ch: 120,
			glass_blur_px: 0,
			font_size: 1.25
		};
		const app = start();
		flushSync();
		// Until then the replayed first paint stays; only what is never cached is set at once.
		expect(root().hasAttribute('data-theme-preset')).toBe(false);
		expect(inline('--editor-font-size')).toBe('');
		expect(inline('--editor-column-limit')).toBe('85ch');
		expect(inline('--glass-blur')).toBe('24px');
		expect(localStorage.getItem(THEME_CACHE_KEY)).toBeNull();

		await app.action_registry.execute(ACTION_IDS.app_mounted);
		flushSync();
		expect(root().getAttribute('data-theme-preset')).toBe('nordic');
		expect(root().getAttribute('data-color-scheme')).toBe('dark');
		expect(inline('color-scheme')).toBe('dark');
		expect(inline('--editor-font-size')).toBe('1.25rem');
		expect(inline('--editor-column-limit')).toBe('120ch');
		expect(root().getAttribute('data-glass')).toBe('off');
		// The next window paints its first frame from this.
		expect(cache()).toMatchObject({
			preset: 'nordic',
			mode: 'dark',
			typography: { tokens: { '--editor-font-size': '1.25rem' } }
		});
		app.destroy();
	});

	it('switches themes through the theme actions and follows the system scheme', async () => {
		const system = fake_system_scheme('light');
		const app = start();
		expect(app.stores.settings.system_scheme).toBe('light');
		await app.action_registry.execute(ACTION_IDS.app_mounted);
		flushSync();
		expect(root().getAttribute('data-theme-preset')).toBe('paper');
		expect(root().getAttribute('data-color-scheme')).toBe('light');

		await app.action_registry.execute(ACTION_IDS.theme_activate, 'obsidian');
		flushSync();
		expect(root().getAttribute('data-theme-preset')).toBe('obsidian');
		expect(stored.active_theme_id).toBe('obsidian');

		system.change('dark');
		await settle();
		flushSync();
		expect(root().getAttribute('data-color-scheme')).toBe('dark');
		expect(cache()).toMatchObject({ preset: 'obsidian', mode: 'system' });

		app.destroy();
		expect(system.listeners.size).toBe(0);
	});
});
