import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { CLOSE_REQUESTED_EVENT, RESIZED_EVENT } from '$shared/shell';
import { install_fake_bridge, type FakeBridge } from '$shared/shell/fake_bridge';
import { ACTION_IDS } from './action_ids';
import { get_app_context } from './app_context';
import { create_document_window_app } from './composition_root';
import { create_document_window_ports } from './ports';
import { WINDOW_EVENTS } from './workspace_port';

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
const config = { reset_app_state: false, bootstrap_default_vault_path: null };

describe('document window app', () => {
	let bridge: FakeBridge;
	beforeEach(() => {
		bridge = install_fake_bridge();
	});
	afterEach(() => bridge.uninstall());

	it('registers its modules in order and sends nothing while building', () => {
		const app = create_document_window_app({ ports: create_document_window_ports(), default_mount_config: config });
		const ids = app.action_registry.get_all().map((action) => action.id);
		expect(ids.slice(0, 8)).toEqual([
			ACTION_IDS.app_open_pending_files,
			ACTION_IDS.app_adopt_handed_off_tabs,
			ACTION_IDS.app_mounted,
			ACTION_IDS.app_new_file,
			ACTION_IDS.app_close_window,
			ACTION_IDS.app_confirm_close_window,
			ACTION_IDS.app_cancel_close_window,
			ACTION_IDS.vault_request_change
		]);
		expect(ids.indexOf(ACTION_IDS.ui_toggle_sidebar)).toBeLessThan(ids.indexOf(ACTION_IDS.help_open));
		// The theme actions come after help and before the update actions.
		expect(ids.indexOf(ACTION_IDS.help_close)).toBeLessThan(ids.indexOf(ACTION_IDS.theme_activate));
		expect(ids.lastIndexOf(ACTION_IDS.theme_system_scheme_changed)).toBeLessThan(ids.indexOf(ACTION_IDS.update_check));
		expect(ids.at(-1)).toBe(ACTION_IDS.zoom_reset);
		// Only the full-screen watch asks the shell something when the reactors start.
		expect(bridge.calls.map((call) => call.command)).toEqual(['plugin:window|is_fullscreen']);
		app.destroy();
	});

	it('can run app.mounted at once, and the window events reach it until destroy', async () => {
		const app = create_document_window_app({ ports: create_document_window_ports(), default_mount_config: config });
		await app.action_registry.execute(ACTION_IDS.app_mounted);
		expect(app.stores.ui.startup.status).toBe('idle');

		await settle();
		bridge.calls.length = 0;
		bridge.emit(WINDOW_EVENTS.target_assigned, null);
		await settle();
		expect(bridge.calls.map((call) => call.command)).toContain('get_window_target');

		app.destroy();
		for (const event of [CLOSE_REQUESTED_EVENT, RESIZED_EVENT, ...Object.values(WINDOW_EVENTS)]) {
			expect(bridge.listener_count(event)).toBe(0);
		}
	});
});

describe('app context', () => {
	it('is not available outside a window page', () => {
		expect(() => get_app_context()).toThrow('app context is not available');
	});
});
