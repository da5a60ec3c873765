import { beforeEach, describe, expect, it, vi } from 'vitest';
import { ACTION_IDS } from '../core/action_ids';
import { ActionRegistry } from '../core/action_registry';
import { OpStore } from '../core/op_store.svelte';
import { AppSettingsStore } from '../settings/settings_store.svelte';
import { FakeSettingsPort } from '../testing/fake_settings_port';
import { register_theme_actions } from './theme_actions';
import { empty_theme_variant, type Theme } from './theme_model';
import { ThemeService } from './theme_service';

const toasts = vi.hoisted(() => ({ error: vi.fn() }));
vi.mock('svelte-sonner', () => ({ toast: toasts }));

function custom(id: string, name: string, preset_id: Theme['preset_id'] = 'paper'): Theme {
	return {
		id,
		name,
		description: '',
		preset_id,
		is_builtin: false,
		light: empty_theme_variant(),
		dark: empty_theme_variant()
	};
}

function theme_window(user_themes: Theme[] = [], active_theme_id = 'paper') {
	const port = new FakeSettingsPort({ user_themes, active_theme_id });
	const store = new AppSettingsStore();
	store.set_user_themes(structuredClone(user_themes));
	store.set_active_theme_id(active_theme_id);
	const registry = new ActionRegistry();
	const theme_service = new ThemeService(
		port,
		{ current: () => 'light', subscribe: () => () => {} },
		{ read_colors: () => new Map() },
		new OpStore(),
		() => 0
	);
	let next_id = 0;
	register_theme_actions({ registry, settings_store: store, theme_service, new_theme_id: () => `new-${++next_id}` });
	const run = (id: string, payload?: unknown) => registry.execute(id, payload);
	const names = () => store.user_themes.map((theme) => theme.name);
	const written_keys = () => port.writes.map((write) => Object.keys(write).sort());
	return { port, store, run, names, written_keys };
}

const set_link = (value: string | null, scheme = 'light') => ({ scheme, field: 'link_color', value });

beforeEach(() => {
	toasts.error.mockClear();
	vi.spyOn(console, 'error').mockImplementation(() => {});
});

describe('editing colours', () => {
	it('makes a custom copy of an active built-in theme, saving both keys once', async () => {
		const { run, store, port, written_keys } = theme_window([], 'obsidian');
		await run(ACTION_IDS.theme_set_color, set_link('#f80'));
		expect(store.active_theme).toMatchObject({ id: 'new-1', name: 'Obsidian (custom)', preset_id: 'obsidian' });
		expect(store.active_theme.light.link_color).toBe('#FF8800');
		await run(ACTION_IDS.theme_set_color, set_link('#123', 'dark'));
		expect(written_keys()).toEqual([['active_theme_id', 'user_themes'], ['user_themes']]);
		expect(port.stored.active_theme_id).toBe('new-1');
		expect(port.stored.user_themes).toEqual([store.active_theme]);
		expect(store.active_theme.dark.link_color).toBe('#112233');
	});

	it('names the next copy with a counter', async () => {
		const { run, names } = theme_window([custom('c1', 'Obsidian (custom)', 'obsidian')], 'obsidian');
		await run(ACTION_IDS.theme_set_color, set_link('#000'));
		expect(names()).toEqual(['Obsidian (custom)', 'Obsidian (custom 2)']);
	});

	it('previews in memory only; the save that follows writes the copy as active', async () => {
		const { run, store, port, written_keys } = theme_window([], 'nordic');
		await run(ACTION_IDS.theme_preview_color, set_link('#abcdef'));
		await run(ACTION_IDS.theme_preview_color, set_link('#fedcba'));
		expect(port.writes).toEqual([]);
		expect(store.user_themes).toHaveLength(1);
		expect(store.active_theme.light.link_color).toBe('#FEDCBA');
		await run(ACTION_IDS.theme_set_color, set_link('#000000'));
		expect(written_keys()).toEqual([['active_theme_id', 'user_themes']]);
	});

	it.each([
		['an unparsable colour', set_link('nope')],
		['an unknown field', { scheme: 'light', field: 'font', value: '#fff' }],
		['an unknown scheme', set_link('#fff', 'sepia')],
		['no payload', undefined]
	])('ignores %s', async (_, payload) => {
		const { run, store, port } = theme_window([], 'obsidian');
		await run(ACTION_IDS.theme_set_color, payload);
		expect(store.user_themes).toEqual([]);
		expect(port.writes).toEqual([]);
	});

	it('resets the fields of one scheme of a custom theme only', async () => {
		const theme = custom('c1', 'Mine');
		theme.light.link_color = '#111111';
		theme.light.caret_color = '#222222';
		theme.dark.link_color = '#333333';
		const { run, store, port } = theme_window([theme], 'c1');
		await run(ACTION_IDS.theme_reset_colors, { scheme: 'light', fields: ['link_color', 'not_a_field'] });
		expect(store.active_theme.light).toMatchObject({ link_color: null, caret_color: '#222222' });
		expect(store.active_theme.dark.link_color).toBe('#333333');
		expect(port.writes).toEqual([{ user_themes: [store.active_theme] }]);

		const builtin = theme_window([], 'solarized');
		await builtin.run(ACTION_IDS.theme_reset_colors, { scheme: 'light', fields: ['link_color'] });
		expect(builtin.port.writes).toEqual([]);
		expect(builtin.store.user_themes).toEqual([]);
	});

	it('puts the stored themes back and says why when the save fails', async () => {
		const { run, store, port } = theme_window([custom('c1', 'Mine')], 'c1');
		port.fail_writes = 'disk full';
		await run(ACTION_IDS.theme_set_color, set_link('#ff0000'));
		expect(store.active_theme.light.link_color).toBeNull();
		expect(toasts.error).toHaveBeenCalledWith('Could not save the color: disk full');
	});
});

describe('managing themes', () => {
	it('duplicates any theme under a unique copy name and makes it active', async () => {
		const { run, store, names, port } = theme_window();
		await run(ACTION_IDS.theme_duplicate, 'paper');
		await run(ACTION_IDS.theme_duplicate, 'paper');
		expect(names()).toEqual(['Paper Clean (copy)', 'Paper Clean (copy 2)']);
		expect(store.active_theme_id).toBe('new-2');
		expect(port.writes.at(-1)).toEqual({ user_themes: store.user_themes, active_theme_id: 'new-2' });
		await run(ACTION_IDS.theme_duplicate, 'no-such-theme');
		expect(port.writes).toHaveLength(2);
	});

	it('activates the preset of a deleted active theme', async () => {
		const { run, store, port } = theme_window([custom('c1', 'Cold', 'nordic'), custom('c2', 'Other')], 'c1');
		await run(ACTION_IDS.theme_delete, 'c1');
		expect(store.active_theme_id).toBe('nordic');
		expect(port.writes).toEqual([{ user_themes: [custom('c2', 'Other')], active_theme_id: 'nordic' }]);
		await run(ACTION_IDS.theme_delete, 'c2');
		expect(port.writes.at(-1)).toEqual({ user_themes: [] });
		await run(ACTION_IDS.theme_delete, 'paper');
		expect(port.writes).toHaveLength(2);
	});

	it('renames a custom theme to its trimmed name and nothing else', async () => {
		const { run, names, port } = theme_window([custom('c1', 'Mine')], 'c1');
		for (const payload of [
			{ id: 'c1', name: '   ' },
			{ id: 'c1', name: ' Mine ' },
			{ id: 'paper', name: 'My Paper' },
			{ id: 'c1' }
		]) {
			await run(ACTION_IDS.theme_rename, payload);
		}
		expect(port.writes).toEqual([]);
		await run(ACTION_IDS.theme_rename, { id: 'c1', name: '  Yours ' });
		expect(names()).toEqual(['Yours']);
		expect(port.writes).toHaveLength(1);
	});

	it('activates a known theme that is not active, and nothing else', async () => {
		const { run, store, port } = theme_window([custom('c1', 'Mine')], 'paper');
		await run(ACTION_IDS.theme_activate, 'paper');
		await run(ACTION_IDS.theme_activate, 'unknown');
		await run(ACTION_IDS.theme_activate, 3);
		expect(port.writes).toEqual([]);
		await run(ACTION_IDS.theme_activate, 'c1');
		expect(store.active_theme.name).toBe('Mine');
		expect(port.writes).toEqual([{ active_theme_id: 'c1' }]);
	});

	it('follows the system scheme', async () => {
		const { run, store } = theme_window();
		store.patch_global({ appearance_mode: 'system' });
		await run(ACTION_IDS.theme_system_scheme_changed, 'dark');
		expect(store.effective_scheme).toBe('dark');
		await run(ACTION_IDS.theme_system_scheme_changed, 'sepia');
		expect(store.system_scheme).toBe('dark');
	});
});
