import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { toast } from 'svelte-sonner';
import { ACTION_IDS } from '../../core/action_ids';
import { WINDOW_EVENTS } from '../../workspace/workspace_port';
import { settings_window_fixture, type SettingsWindowFixture } from '../../testing/settings_window_fixture';
import { deferred } from '../../testing/deferred';
import { flat_search_results } from './settings_search';

vi.mock('svelte-sonner', () => ({ toast: { error: vi.fn(), success: vi.fn(), info: vi.fn() } }));

const settle = async () => {
	for (let i = 0; i < 5; i += 1) await new Promise((resolve) => setTimeout(resolve, 0));
};

const WORK = { id: 'vault-work', name: 'Work' };
const target = (extra: Partial<Record<string, unknown>> = {}) => ({
	tab: null,
	entry_id: null,
	vault_id: null,
	root_kind: null,
	...extra
});

describe('Settings window actions', { timeout: 20_000 }, () => {
	let fixture: SettingsWindowFixture;
	beforeEach(() => {
		vi.mocked(toast.error).mockClear();
		vi.mocked(toast.success).mockClear();
	});
	afterEach(() => fixture?.destroy());

	it('on mount takes the target, lists the vaults and loads, then selects the asking vault and shows itself', async () => {
		fixture = settings_window_fixture({
			global: { zoom_percent: 150 },
			vaults: [WORK],
			vault_settings: { [WORK.id]: { attachment_folder: 'files' } },
			target: target({ tab: 'files', vault_id: WORK.id, root_kind: 'vault' })
		});
		await fixture.run(ACTION_IDS.settings_window_mounted);
		const { settings, settings_window } = fixture.app.stores;
		expect(settings.loaded).toBe(true);
		expect(settings.global.zoom_percent).toBe(150);
		expect(settings_window.active_tab).toBe('files');
		expect(settings_window.vaults.map((vault) => vault.id)).toEqual([WORK.id]);
		expect(settings_window.source_root_kind).toBe('vault');
		expect(settings.vault_id).toBe(WORK.id);
		expect(settings.vault.attachment_folder).toBe('files');
		const order = fixture.bridge.calls.map((call) => call.command);
		expect(order.indexOf('show_window')).toBeGreaterThan(order.indexOf('get_vault_settings'));
		expect(fixture.commands('show_window')).toHaveLength(1);
	});

	it('opened from a folder, or with nothing pending, selects no vault', async () => {
		for (const pending of [target({ vault_id: 'folder-1', root_kind: 'folder' }), null]) {
			fixture?.destroy();
			fixture = settings_window_fixture({ vaults: [WORK], target: pending });
			await fixture.run(ACTION_IDS.settings_window_mounted);
			expect(fixture.app.stores.settings.vault_id).toBeNull();
			expect(fixture.app.stores.settings_window.source_root_kind).toBe(pending === null ? null : 'folder');
			expect(fixture.commands('get_vault_settings')).toEqual([]);
			expect(fixture.commands('show_window')).toHaveLength(1);
		}
	});

	it('navigates: a known setting picks its own tab, an unknown tab keeps the tab, each request flashes again', async () => {
		fixture = settings_window_fixture();
		const store = fixture.app.stores.settings_window;
		const cases: [unknown, string, string | null][] = [
			['typography', 'typography', null],
			[{ tab: 'appearance', entry_id: 'files.autosave_enabled' }, 'files', 'files.autosave_enabled'],
			['nonsense', 'files', null],
			[{ tab: 'hotkeys', entry_id: 'hotkey:tab.close' }, 'hotkeys', 'hotkey:tab.close'],
			[{ tab: 'hotkeys', entry_id: 'hotkey:tab.close' }, 'hotkeys', 'hotkey:tab.close'],
			[42, 'hotkeys', null]
		];
		let serial = 0;
		for (const [payload, tab, entry_id] of cases) {
			store.set_query('font');
			await fixture.run(ACTION_IDS.settings_open, payload);
			expect(store.active_tab).toBe(tab);
			expect(store.query).toBe('');
			if (entry_id !== null) {
				serial += 1;
				expect(store.highlight).toEqual({ entry_id, serial });
			}
		}
	});

	it('drains each target once when told to navigate', async () => {
		fixture = settings_window_fixture({ vaults: [WORK] });
		await fixture.run(ACTION_IDS.settings_window_mounted);
		const store = fixture.app.stores.settings_window;
		fixture.set_target(target({ tab: 'hotkeys' }));
		fixture.bridge.emit(WINDOW_EVENTS.settings_navigate, null);
		await settle();
		expect(store.active_tab).toBe('hotkeys');
		store.select_tab('syntax');
		fixture.bridge.emit(WINDOW_EVENTS.settings_navigate, null);
		await settle();
		expect(store.active_tab).toBe('syntax');
		expect(fixture.commands('take_settings_target')).toHaveLength(3);
	});

	it('moves the selection within the results and opens the chosen one', async () => {
		fixture = settings_window_fixture();
		await fixture.run(ACTION_IDS.settings_window_mounted);
		const { settings, settings_window: store } = fixture.app.stores;
		await fixture.run(ACTION_IDS.settings_window_set_query, 'zoom');
		const results = flat_search_results('zoom', settings.hotkeys_config.bindings);
		expect(results.length).toBeGreaterThan(2);
		await fixture.run(ACTION_IDS.settings_window_move_selection, -1);
		expect(store.selected_result).toBe(0);
		for (let i = 0; i < results.length + 3; i += 1) await fixture.run(ACTION_IDS.settings_window_move_selection, 1);
		expect(store.selected_result).toBe(results.length - 1);

		const last = results[results.length - 1];
		await fixture.run(ACTION_IDS.settings_window_open_result);
		expect(store.query).toBe('');
		if (last.kind === 'hotkey') {
			expect(store.active_tab).toBe('hotkeys');
			expect(store.highlight?.entry_id).toBe(`hotkey:${last.binding.action_id}`);
		} else {
			expect(store.highlight?.entry_id).toBe(last.entry.id);
		}

		await fixture.run(ACTION_IDS.settings_window_set_query, 'zoom');
		await fixture.run(ACTION_IDS.settings_window_open_result, 0);
		expect(store.highlight?.entry_id).toBe((results[0] as { entry: { id: string } }).entry.id);
		expect(store.active_tab).toBe('appearance');

		await fixture.run(ACTION_IDS.settings_window_set_query, 'no such setting anywhere');
		await fixture.run(ACTION_IDS.settings_window_move_selection, 1);
		expect(store.selected_result).toBe(0);
		await fixture.run(ACTION_IDS.settings_window_set_query, { not: 'text' });
		expect(store.query).toBe('');
	});

	it('keeps the vault chosen last, however the loads finish', async () => {
		fixture = settings_window_fixture({ vaults: [WORK, { id: 'v2', name: 'Two' }] });
		const slow = deferred<unknown>();
		fixture.bridge.answer('get_vault_settings', (payload) =>
			(payload as { vaultId: string }).vaultId === WORK.id ? slow.promise : { attachment_folder: 'two' }
		);
		const first = fixture.run(ACTION_IDS.settings_window_select_vault, WORK.id);
		await fixture.run(ACTION_IDS.settings_window_select_vault, 'v2');
		slow.resolve({ attachment_folder: 'work' });
		await first;
		expect(fixture.app.stores.settings.vault_id).toBe('v2');
		expect(fixture.app.stores.settings.vault.attachment_folder).toBe('two');
		await fixture.run(ACTION_IDS.settings_window_select_vault, 7);
		expect(fixture.app.stores.settings.vault_id).toBeNull();
		expect(fixture.app.stores.settings.vault.attachment_folder).toBe('.assets');
	});

	it('runs a confirmed change once, and nothing once cancelled or when the request is malformed', async () => {
		fixture = settings_window_fixture({ global: { font_size: 1.125, zoom_percent: 150 } });
		await fixture.run(ACTION_IDS.settings_window_mounted);
		const { settings, settings_window: store } = fixture.app.stores;
		for (const malformed of [null, 'reset_tab', { kind: 'reset_tab', tab: 'Fonts' }, { kind: 'delete_theme' }]) {
			await fixture.run(ACTION_IDS.settings_window_request_confirmation, malformed);
			expect(store.confirmation).toBeNull();
		}
		await fixture.run(ACTION_IDS.settings_window_request_confirmation, { kind: 'reset_tab', tab: 'typography' });
		await fixture.run(ACTION_IDS.settings_window_cancel_confirmation);
		await fixture.run(ACTION_IDS.settings_window_confirm);
		expect(settings.global.font_size).toBe(1.125);

		await fixture.run(ACTION_IDS.settings_window_request_confirmation, { kind: 'reset_tab', tab: 'typography' });
		await fixture.run(ACTION_IDS.settings_window_confirm);
		expect(store.confirmation).toBeNull();
		expect(settings.global.font_size).toBe(1);
		expect(fixture.global.font_size).toBe(1);
		expect(fixture.global.zoom_percent).toBe(150);
	});

	it('copies with a toast that says what, or why not', async () => {
		fixture = settings_window_fixture();
		const write = vi.fn(async () => {});
		Object.defineProperty(navigator, 'clipboard', { value: { writeText: write }, configurable: true });
		await fixture.run(ACTION_IDS.settings_window_copy_text, '#FF0000');
		await fixture.run(ACTION_IDS.settings_window_copy_text, '');
		await fixture.run(ACTION_IDS.settings_window_copy_text, 12);
		expect(write).toHaveBeenCalledTimes(1);
		expect(toast.success).toHaveBeenCalledWith('Copied #FF0000');
		write.mockRejectedValueOnce(new Error('denied'));
		await fixture.run(ACTION_IDS.settings_window_copy_text, '#00FF00');
		expect(toast.error).toHaveBeenCalledWith('Could not copy to the clipboard');
	});

	it('takes Close Tab and the zoom items from the menu, the zoom only while nothing is being confirmed', async () => {
		fixture = settings_window_fixture({ global: { zoom_percent: 100 } });
		await fixture.run(ACTION_IDS.settings_window_mounted);
		fixture.bridge.emit(WINDOW_EVENTS.menu_command, 'zoom_in');
		await settle();
		expect(fixture.global.zoom_percent).toBe(110);
		await fixture.run(ACTION_IDS.settings_window_request_confirmation, { kind: 'reset_hotkeys' });
		fixture.bridge.emit(WINDOW_EVENTS.menu_command, 'zoom_in');
		fixture.bridge.emit(WINDOW_EVENTS.menu_command, 'print');
		await settle();
		expect(fixture.global.zoom_percent).toBe(110);
		expect(fixture.commands('plugin:window|destroy')).toEqual([]);
		fixture.bridge.emit(WINDOW_EVENTS.menu_command, 'close_tab');
		await settle();
		expect(fixture.commands('plugin:window|destroy')).toHaveLength(1);
	});

	it('resolves the theme colours on load and keeps the accent it started from for each theme and scheme', async () => {
		fixture = settings_window_fixture();
		await fixture.run(ACTION_IDS.settings_window_mounted);
		await settle();
		const { settings, settings_window: store } = fixture.app.stores;
		expect(store.accent_session).toBe(`${settings.active_theme.preset_id}:${settings.effective_scheme}`);
		const before = store.accent_before;
		store.set_resolved_colors({ accent_color: '#123456' }, [], store.accent_session);
		expect(store.accent_before).toBe(before);
		store.set_resolved_colors({ accent_color: '#654321' }, ['#000000'], 'other:dark');
		expect(store.accent_before).toBe('#654321');
		expect(store.palette).toEqual(['#000000']);
		await fixture.run(ACTION_IDS.settings_window_set_color_format, 'oklch');
		await fixture.run(ACTION_IDS.settings_window_set_color_format, 'rgb');
		expect(store.color_format).toBe('oklch');
	});
});
