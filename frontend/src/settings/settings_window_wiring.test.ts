import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { install_fake_bridge, type FakeBridge } from '../testing/fake_bridge';
import { ACTION_IDS } from '../core/action_ids';
import { create_document_window_app } from '../app/composition_root';
import { create_document_window_ports } from '../app/ports';
import { SETTINGS_CHANGED_EVENT } from './settings_ports';

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
const config = { reset_app_state: false, bootstrap_default_vault_path: null };

describe('settings in a document window', () => {
	let bridge: FakeBridge;
	let stored: Record<string, unknown>;
	beforeEach(() => {
		bridge = install_fake_bridge('main');
		stored = { zoom_percent: 125, confirm_window_close: true };
		bridge.answer('get_settings', (payload) => {
			const { keys } = payload as { keys: string[] };
			return Object.fromEntries(keys.filter((key) => key in stored).map((key) => [key, stored[key]]));
		});
		bridge.answer('set_settings', (payload) => {
			Object.assign(stored, (payload as { entries: object }).entries);
			return null;
		});
	});
	afterEach(() => bridge.uninstall());

	const calls_of = (command: string) => bridge.calls.filter((call) => call.command === command);

	it('registers the settings actions after the vault actions', () => {
		const app = create_document_window_app({ ports: create_document_window_ports(), default_mount_config: config });
		const ids = app.action_registry.get_all().map((action) => action.id);
		const first = ids.indexOf(ACTION_IDS.settings_load);
		expect(ids.slice(first, first + 7)).toEqual([
			ACTION_IDS.settings_load,
			ACTION_IDS.settings_apply_external_change,
			ACTION_IDS.settings_preview,
			ACTION_IDS.settings_set,
			ACTION_IDS.settings_reset_tab,
			ACTION_IDS.settings_open,
			ACTION_IDS.settings_toggle_non_markdown_folders
		]);
		expect(ids.lastIndexOf(ACTION_IDS.vault_toggle_pin)).toBeLessThan(first);
		app.destroy();
	});

	it('loads at start-up, applies changes of other windows once, and ignores its own', async () => {
		const app = create_document_window_app({ ports: create_document_window_ports(), default_mount_config: config });
		await app.action_registry.execute(ACTION_IDS.app_mounted);
		const settings = app.stores.settings;
		expect(settings.loaded).toBe(true);
		expect(settings.global.zoom_percent).toBe(125);
		expect(settings.global.confirm_window_close).toBe(true);

		await app.action_registry.execute(ACTION_IDS.zoom_in);
		expect(calls_of('set_settings').map((call) => call.payload)).toEqual([{ entries: { zoom_percent: 150 } }]);
		await settle();

		const reads = calls_of('get_settings').length;
		bridge.emit(SETTINGS_CHANGED_EVENT, { scope: 'global', vault_id: null, keys: ['zoom_percent'], origin: 'main' });
		await settle();
		expect(calls_of('get_settings')).toHaveLength(reads);

		stored.zoom_percent = 80;
		bridge.emit(SETTINGS_CHANGED_EVENT, { scope: 'global', vault_id: null, keys: ['zoom_percent'], origin: 'w2' });
		await settle();
		expect(calls_of('get_settings')).toHaveLength(reads + 1);
		expect(calls_of('get_settings').at(-1)?.payload).toEqual({ keys: ['zoom_percent'] });
		expect(settings.global.zoom_percent).toBe(80);

		app.destroy();
		await settle();
		expect(bridge.listener_count(SETTINGS_CHANGED_EVENT)).toBe(0);
	});

	it('asks before closing when the stored setting says so', async () => {
		const app = create_document_window_app({ ports: create_document_window_ports(), default_mount_config: config });
		await app.action_registry.execute(ACTION_IDS.app_mounted);
		await app.action_registry.execute(ACTION_IDS.app_close_window);
		expect(app.stores.ui.close_window).toEqual({ confirm_open: true, is_closing: false });
		expect(calls_of('plugin:window|destroy')).toHaveLength(0);
		app.destroy();
	});
});
