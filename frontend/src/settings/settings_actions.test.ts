import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { toast } from 'svelte-sonner';
import { ACTION_IDS } from '../core/action_ids';
import { ActionRegistry } from '../core/action_registry';
import { OpStore } from '../core/op_store.svelte';
import { DEFAULT_HOTKEYS } from '../hotkeys';
import { HotkeyService } from '../hotkeys/hotkey_service';
import { ThemeService } from '../theme/theme_service';
import { register_settings_actions, register_settings_open_actions } from './settings_actions';
import { settings_change_reactor } from './settings_change_reactor';
import { serialize_settings_writes, serialize_vault_settings_writes } from './settings_ports';
import { GLOBAL_SETTING_DEFAULTS, VAULT_SETTING_DEFAULTS } from './settings_schema';
import { SettingsService } from './settings_service';
import { AppSettingsStore } from './settings_store.svelte';
import { FakeSettingsBackend } from '../testing/fake_settings_backend';
import type { OpenWindowResult } from '../workspace/workspace_service';

vi.mock('svelte-sonner', () => ({ toast: { error: vi.fn(), success: vi.fn() } }));

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

const global_change = (keys: string[], origin = 'w2') => ({ scope: 'global', vault_id: null, keys, origin });

function settings_window(backend = new FakeSettingsBackend(), label = 'main') {
	const settings_port = serialize_settings_writes(backend.settings_port());
	const vault_settings_port = serialize_vault_settings_writes(backend.vault_settings_port());
	const service = new SettingsService(settings_port, vault_settings_port, { list_vaults: async () => [] });
	const store = new AppSettingsStore();
	const registry = new ActionRegistry();
	const theme_service = new ThemeService(
		settings_port,
		{ current: () => 'light', subscribe: () => () => {} },
		{ read_colors: () => new Map() },
		new OpStore(),
		() => 0
	);
	register_settings_actions({
		registry,
		settings_store: store,
		settings_service: service,
		theme_service,
		hotkey_service: new HotkeyService(settings_port, new OpStore(), () => 0),
		default_bindings: DEFAULT_HOTKEYS,
		window_label: () => label
	});
	const settings_requests: [string | null, string | null][] = [];
	const open_result: { current: OpenWindowResult } = { current: { status: 'opened' } };
	register_settings_open_actions({
		registry,
		settings_store: store,
		workspace: {
			open_settings_window: async (tab, entry_id) => {
				settings_requests.push([tab, entry_id]);
				return open_result.current;
			}
		}
	});
	const stop = settings_change_reactor({ settings_service: service, action_registry: registry });
	const run = (id: string, payload?: unknown) => registry.execute(id, payload);
	const set = (key: string, value: unknown) => run(ACTION_IDS.settings_set, { key, value });
	const global_writes = () => backend.writes.filter((write) => write.scope === 'global').map((write) => write.entries);
	return { backend, store, registry, run, set, stop, global_writes, settings_requests, open_result };
}

async function loaded_window(prepare: (backend: FakeSettingsBackend) => void = () => {}) {
	const backend = new FakeSettingsBackend();
	prepare(backend);
	const window = settings_window(backend);
	await window.run(ACTION_IDS.settings_load);
	backend.reads.length = 0;
	backend.writes.length = 0;
	return window;
}

describe('settings actions', () => {
	beforeEach(() => {
		vi.mocked(toast.error).mockClear();
	});
	afterEach(() => vi.restoreAllMocks());

	describe('settings.load', () => {
		it('fills the store with coerced values, the themes and the merged hotkeys, then marks it loaded', async () => {
			const backend = new FakeSettingsBackend();
			Object.assign(backend.global, {
				font_size: 3,
				zoom_percent: 112,
				appearance_mode: 'Dark',
				active_theme_id: 'nordic',
				hotkey_overrides: [{ action_id: ACTION_IDS.tab_close, keys: ['Alt+W'] }, 3]
			});
			const { store, run } = settings_window(backend);
			expect(store.loaded).toBe(false);
			await run(ACTION_IDS.settings_load);
			expect(store.loaded).toBe(true);
			expect(store.global).toEqual({ ...GLOBAL_SETTING_DEFAULTS, font_size: 1.25, zoom_percent: 110 });
			expect(store.active_theme.id).toBe('nordic');
			expect(store.hotkey_overrides).toEqual([{ action_id: ACTION_IDS.tab_close, keys: ['Alt+W'] }]);
			const close = store.hotkeys_config.bindings.find((binding) => binding.action_id === ACTION_IDS.tab_close);
			expect(close?.keys).toEqual(['Alt+W']);
			expect(store.hotkeys_config.bindings).toHaveLength(DEFAULT_HOTKEYS.length);
		});

		it('tells the keys the user set from defaults: stored, set or tried here, set in another window', async () => {
			const { store, run, set, backend } = await loaded_window((backend) => {
				backend.global.font_size = 1.125;
				backend.global.line_height = null;
			});
			const chosen = () => [...store.chosen_global_keys].sort();
			expect(chosen()).toEqual(['font_size']);
			await set('zoom_percent', 110);
			await run(ACTION_IDS.settings_preview, { key: 'line_height', value: 1.9 });
			expect(chosen()).toEqual(['font_size', 'line_height', 'zoom_percent']);
			backend.global.glass_blur_px = 8;
			backend.emit(global_change(['glass_blur_px']));
			await settle();
			expect(store.global.glass_blur_px).toBe(8);
			expect(chosen()).toEqual(['font_size', 'glass_blur_px', 'line_height', 'zoom_percent']);
			// A key removed from the file elsewhere is a default again.
			delete backend.global.font_size;
			backend.emit(global_change(['font_size']));
			await settle();
			expect(chosen()).toEqual(['glass_blur_px', 'line_height', 'zoom_percent']);
		});

		it('takes the appearance mode of a legacy theme id', async () => {
			const backend = new FakeSettingsBackend();
			backend.global.active_theme_id = 'nordic-dark';
			const { store, run } = settings_window(backend);
			await run(ACTION_IDS.settings_load);
			expect(store.global.appearance_mode).toBe('dark');
			expect(store.active_theme_id).toBe('paper');
			expect(backend.global).toMatchObject({ active_theme_id: 'paper', appearance_mode: 'dark' });
		});

		it('fails and stays unloaded when the global read fails, still queueing changes', async () => {
			const backend = new FakeSettingsBackend();
			backend.fail_reads = 'settings.json is corrupt';
			const { store, run } = settings_window(backend);
			await expect(run(ACTION_IDS.settings_load)).rejects.toThrow('settings.json is corrupt');
			expect(store.loaded).toBe(false);

			backend.fail_reads = null;
			backend.global.font_size = 1.125;
			backend.emit(global_change(['font_size']));
			await settle();
			expect(store.global.font_size).toBe(1);
			await run(ACTION_IDS.settings_load);
			expect(store.global.font_size).toBe(1.125);
		});
	});

	describe('settings.set and settings.preview', () => {
		it.each([
			[3, 1.25],
			['1.2', 1]
		])('shows and stores font_size %j as %j', async (value, expected) => {
			const { store, set, global_writes } = await loaded_window();
			await set('font_size', value);
			expect(store.global.font_size).toBe(expected);
			expect(global_writes()).toEqual([{ font_size: expected }]);
		});

		it('ignores keys outside the schema and payloads that are no patch', async () => {
			const { set, run, backend } = await loaded_window();
			await set('user_themes', []);
			await run(ACTION_IDS.settings_set, 'font_size');
			await run(ACTION_IDS.settings_preview, { key: 'ui_layout', value: {} });
			expect(backend.writes).toEqual([]);
		});

		it('previews without writing', async () => {
			const { store, run, backend } = await loaded_window();
			await run(ACTION_IDS.settings_preview, { key: 'line_height', value: 1.9 });
			await run(ACTION_IDS.settings_preview, { key: 'show_hidden_files', value: true });
			expect(store.global.line_height).toBe(1.9);
			expect(store.vault.show_hidden_files).toBe(true);
			expect(backend.writes).toEqual([]);
		});

		it('writes one key after another, keeps the typed value against other windows, then converges', async () => {
			const { store, set, backend, global_writes } = await loaded_window((backend) => {
				backend.global.zoom_percent = 100;
			});
			backend.hold_writes = true;
			const first = set('zoom_percent', 110);
			const second = set('zoom_percent', 125);
			await settle();
			expect(global_writes()).toEqual([{ zoom_percent: 110 }]);
			expect(store.global.zoom_percent).toBe(125);

			// Another window stores its own zoom while ours are under way.
			backend.global.zoom_percent = 150;
			backend.emit(global_change(['zoom_percent']));
			await settle();
			expect(store.global.zoom_percent).toBe(125);

			backend.held[0].release();
			await first;
			await settle();
			expect(global_writes()).toEqual([{ zoom_percent: 110 }, { zoom_percent: 125 }]);
			expect(store.global.zoom_percent).toBe(125);

			// The stored value ends the story, whatever it is by then.
			backend.hold_writes = false;
			backend.held[1].entries.zoom_percent = 200;
			backend.held[1].release();
			await second;
			await settle();
			expect(backend.global.zoom_percent).toBe(200);
			expect(store.global.zoom_percent).toBe(200);
		});

		it('re-reads a key whose write started and finished while an older read was under way', async () => {
			const { store, set, backend } = await loaded_window((backend) => {
				backend.global.font_size = 1;
			});
			backend.global.font_size = 0.875;
			backend.hold_writes = false;
			backend.hold_reads = true;
			backend.emit(global_change(['font_size']));
			backend.hold_reads = false;
			await set('font_size', 1.125);
			expect(backend.global.font_size).toBe(1.125);

			backend.release_reads();
			await settle();
			// The old read (0.875) was set aside and the key read again.
			expect(store.global.font_size).toBe(1.125);
			expect(backend.reads.map((read) => read.keys)).toEqual([['font_size'], ['font_size']]);
		});

		it('puts the stored value back and says so when a write fails', async () => {
			const { store, set, backend } = await loaded_window((backend) => {
				backend.global.zoom_percent = 90;
			});
			backend.fail_writes = 'disk full';
			await set('zoom_percent', 125);
			expect(store.global.zoom_percent).toBe(90);
			expect(toast.error).toHaveBeenCalledWith('Could not save Zoom: disk full');
		});

		it('writes vault keys to the shown vault only, and restores them when the write fails', async () => {
			const { store, set, backend } = await loaded_window();
			await set('attachment_folder', 'media');
			expect(store.vault.attachment_folder).toBe('media');
			expect(backend.writes).toEqual([]);

			store.set_vault('v1', { ...VAULT_SETTING_DEFAULTS });
			backend.vault('v1').show_hidden_files = false;
			await set('show_hidden_files', true);
			expect(backend.writes).toEqual([{ scope: 'vault', vault_id: 'v1', entries: { show_hidden_files: true } }]);

			backend.fail_writes = 'Vault not found';
			await set('show_hidden_files', false);
			expect(store.vault.show_hidden_files).toBe(true);
			expect(toast.error).toHaveBeenCalledWith('Could not save Show Hidden Files: Vault not found');
		});

		it('flips the folder filter of the vault', async () => {
			const { store, run, backend } = await loaded_window();
			store.set_vault('v1', { ...VAULT_SETTING_DEFAULTS });
			await run(ACTION_IDS.settings_toggle_non_markdown_folders);
			await run(ACTION_IDS.settings_toggle_non_markdown_folders);
			expect(backend.writes.map((write) => write.entries)).toEqual([
				{ show_non_markdown_folders: true },
				{ show_non_markdown_folders: false }
			]);
		});
	});

	describe('changes from other windows', () => {
		it('re-reads the named keys once, and ignores its own and unreadable changes', async () => {
			const { store, backend } = await loaded_window();
			backend.global.font_size = 1.125;
			backend.emit(global_change(['font_size'], 'main'));
			backend.emit({ scope: 'global', keys: 'font_size', origin: 'w2' });
			backend.emit(null);
			await settle();
			expect(backend.reads).toEqual([]);
			expect(store.global.font_size).toBe(1);

			backend.emit(global_change(['font_size', 'starred_paths']));
			await settle();
			expect(backend.reads).toEqual([{ scope: 'global', keys: ['font_size'] }]);
			expect(store.global.font_size).toBe(1.125);
		});

		it('applies a change that came before the load right after it', async () => {
			const backend = new FakeSettingsBackend();
			const { store, run } = settings_window(backend);
			backend.emit(global_change(['zoom_percent']));
			backend.global.zoom_percent = 150;
			await settle();
			await run(ACTION_IDS.settings_load);
			expect(store.global.zoom_percent).toBe(150);
			expect(backend.reads.at(-1)).toEqual({ scope: 'global', keys: ['zoom_percent'] });
		});

		it('reloads only the themes for a theme key, and only the hotkeys for the overrides', async () => {
			const { store, backend } = await loaded_window();
			backend.global.active_theme_id = 'obsidian';
			backend.emit(global_change(['active_theme_id']));
			await settle();
			expect(store.active_theme.id).toBe('obsidian');
			expect(backend.reads).toEqual([{ scope: 'global', keys: ['user_themes', 'active_theme_id', 'appearance_mode'] }]);

			backend.reads.length = 0;
			backend.global.hotkey_overrides = [{ action_id: ACTION_IDS.tab_close, keys: [] }];
			backend.emit(global_change(['hotkey_overrides']));
			await settle();
			expect(backend.reads).toEqual([{ scope: 'global', keys: ['hotkey_overrides'] }]);
			expect(store.hotkeys_config.bindings.find((b) => b.action_id === ACTION_IDS.tab_close)?.keys).toEqual([]);
		});

		it('re-reads vault keys only for the vault the window shows', async () => {
			const { store, backend } = await loaded_window();
			store.set_vault('v1', { ...VAULT_SETTING_DEFAULTS });
			backend.vault('v1').show_hidden_files = true;
			backend.vault('v2').show_hidden_files = true;
			backend.emit({ scope: 'vault', vault_id: 'v2', keys: ['show_hidden_files'], origin: 'w2' });
			await settle();
			expect(backend.reads).toEqual([]);
			backend.emit({ scope: 'vault', vault_id: 'v1', keys: ['show_hidden_files'], origin: 'w2' });
			await settle();
			expect(store.vault.show_hidden_files).toBe(true);
		});

		it('stops receiving changes when the reactor stops', async () => {
			const { backend, stop } = await loaded_window();
			expect(backend.listener_count).toBe(1);
			stop();
			await settle();
			expect(backend.listener_count).toBe(0);
		});
	});

	describe('settings.reset_tab', () => {
		it('resets the files tab: vault values shown without a vault to write to, then the 4 global keys', async () => {
			const { store, run, backend, global_writes } = await loaded_window();
			store.patch_vault({ show_hidden_files: true });
			store.patch_global({ autosave_delay_ms: 5000 });
			await run(ACTION_IDS.settings_reset_tab, 'files');
			expect(store.vault).toEqual(VAULT_SETTING_DEFAULTS);
			expect(store.global.autosave_delay_ms).toBe(2000);
			expect(backend.writes.every((write) => write.scope === 'global')).toBe(true);
			expect(global_writes()).toEqual([
				{
					autosave_enabled: true,
					autosave_delay_ms: 2000,
					show_vault_dashboard_on_open: true,
					confirm_window_close: false
				}
			]);
		});

		it('resets the appearance tab and the active theme in one command', async () => {
			const { store, run, global_writes } = await loaded_window((backend) => {
				backend.global.active_theme_id = 'nordic';
			});
			await run(ACTION_IDS.settings_reset_tab, 'appearance');
			expect(global_writes()).toEqual([
				{ appearance_mode: 'system', zoom_percent: 100, glass_blur_px: 24, active_theme_id: 'paper' }
			]);
			expect(store.active_theme_id).toBe('paper');
		});

		it('puts the stored appearance back when its reset fails', async () => {
			const { store, run, backend } = await loaded_window((backend) => {
				backend.global.active_theme_id = 'nordic';
				backend.global.zoom_percent = 150;
			});
			backend.fail_writes = 'read-only';
			await run(ACTION_IDS.settings_reset_tab, 'appearance');
			expect(store.active_theme_id).toBe('nordic');
			expect(store.global.zoom_percent).toBe(150);
			expect(toast.error).toHaveBeenCalledWith('Could not reset Appearance: read-only');
		});

		it('resets the hotkeys to the defaults and stores no overrides', async () => {
			const { store, run, backend } = await loaded_window((backend) => {
				backend.global.hotkey_overrides = [{ action_id: ACTION_IDS.tab_close, keys: [] }];
			});
			await run(ACTION_IDS.settings_reset_tab, 'hotkeys');
			expect(store.hotkey_overrides).toEqual([]);
			expect(store.hotkeys_config.bindings).toEqual(DEFAULT_HOTKEYS);
			expect(backend.global.hotkey_overrides).toEqual([]);
		});

		it('ignores what is not a tab id', async () => {
			const { run, backend } = await loaded_window();
			await run(ACTION_IDS.settings_reset_tab, 'Files');
			await run(ACTION_IDS.settings_reset_tab);
			expect(backend.writes).toEqual([]);
		});
	});

	describe('settings.open', () => {
		it('asks for the Settings window at the tab and setting given; anything but a text counts as absent', async () => {
			const { run, settings_requests } = settings_window();
			const cases: [unknown, [string | null, string | null]][] = [
				['hotkeys', ['hotkeys', null]],
				[{ tab: 'files', entry_id: 'files.autosave_enabled' }, ['files', 'files.autosave_enabled']],
				[{ entry_id: 'typography.font_size' }, [null, 'typography.font_size']],
				[{ tab: 3, entry_id: null }, [null, null]],
				[undefined, [null, null]],
				[7, [null, null]]
			];
			for (const [payload] of cases) await run(ACTION_IDS.settings_open, payload);
			expect(settings_requests).toEqual(cases.map(([, expected]) => expected));
			expect(toast.error).not.toHaveBeenCalled();
		});

		it('says why the window could not open', async () => {
			const { run, open_result } = settings_window();
			open_result.current = { status: 'failed', error: 'no display' };
			await run(ACTION_IDS.settings_open, 'files');
			expect(toast.error).toHaveBeenCalledWith('Could not open Settings: no display');
		});
	});
});
