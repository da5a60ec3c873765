import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { RESIZED_EVENT } from '$shared/shell';
import { install_fake_bridge, type FakeBridge } from '../testing/fake_bridge';
import { ACTION_IDS } from '../core/action_ids';
import { ActionRegistry } from '../core/action_registry';
import {
	MENU_COMMAND_ACTIONS,
	fullscreen_reactor,
	menu_command_reactor,
	open_file_reactor,
	receive_tab_reactor,
	session_granted_reactor,
	target_assigned_reactor
} from './window_event_reactors';
import { create_workspace_port, WINDOW_EVENTS } from '../workspace/workspace_port';
import { WorkspaceService } from '../workspace/workspace_service';

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

describe('window event reactors', () => {
	let bridge: FakeBridge;
	let registry: ActionRegistry;
	let workspace_service: WorkspaceService;
	let executed: [string, unknown[]][];
	beforeEach(() => {
		bridge = install_fake_bridge();
		registry = new ActionRegistry();
		workspace_service = new WorkspaceService(create_workspace_port());
		executed = [];
		const ids = [
			ACTION_IDS.app_mounted,
			ACTION_IDS.app_open_pending_files,
			ACTION_IDS.app_adopt_handed_off_tabs,
			ACTION_IDS.ui_set_window_fullscreen,
			...Object.values(MENU_COMMAND_ACTIONS)
		];
		for (const id of ids) {
			registry.register({ id, label: id, execute: (...args) => void executed.push([id, args]) });
		}
	});
	afterEach(() => bridge.uninstall());

	it.each([
		[target_assigned_reactor, WINDOW_EVENTS.target_assigned, ACTION_IDS.app_mounted],
		[open_file_reactor, WINDOW_EVENTS.open_file, ACTION_IDS.app_open_pending_files],
		[receive_tab_reactor, WINDOW_EVENTS.receive_tab, ACTION_IDS.app_adopt_handed_off_tabs]
	])('%o runs its action for every %s event until stopped', async (reactor, event, action) => {
		const stop = reactor({ workspace_service, action_registry: registry });
		await settle();
		bridge.emit(event, null);
		bridge.emit(event, null);
		stop();
		bridge.emit(event, null);
		await settle();
		expect(executed).toEqual([
			[action, []],
			[action, []]
		]);
		expect(bridge.listener_count(event)).toBe(0);
	});

	it('removes a listener that registers after the stop, with no callback', async () => {
		const stop = target_assigned_reactor({ workspace_service, action_registry: registry });
		stop();
		await settle();
		bridge.emit(WINDOW_EVENTS.target_assigned, null);
		expect(bridge.listener_count(WINDOW_EVENTS.target_assigned)).toBe(0);
		expect(executed).toEqual([]);
	});

	it('hands a granted session to the session service, and shows a tab it brought when asked', async () => {
		for (const adopted of [false, true]) {
			const inherited: boolean[] = [];
			const show_active_tab = vi.fn(async () => {});
			const stop = session_granted_reactor({
				workspace_service,
				session_service: { inherit_session: async () => (inherited.push(adopted), adopted) },
				show_active_tab
			});
			await settle();
			bridge.emit(WINDOW_EVENTS.session_granted, null);
			await settle();
			expect(inherited).toEqual([adopted]);
			expect(show_active_tab).toHaveBeenCalledTimes(adopted ? 1 : 0);
			stop();
		}
	});

	it('runs only the ten menu commands', async () => {
		menu_command_reactor({ workspace_service, action_registry: registry });
		await settle();
		for (const payload of ['toString', 'quit', 42, null, 'zoom_reset', 'close_tab']) {
			bridge.emit(WINDOW_EVENTS.menu_command, payload);
		}
		await settle();
		expect(executed.map(([id]) => id)).toEqual([ACTION_IDS.zoom_reset, ACTION_IDS.tab_close]);
	});

	it('follows the full-screen state at start and after every resize', async () => {
		let fullscreen = false;
		bridge.answer('plugin:window|is_fullscreen', () => fullscreen);
		const stop = fullscreen_reactor({ workspace_service, action_registry: registry });
		await settle();
		fullscreen = true;
		bridge.emit(RESIZED_EVENT, { width: 800, height: 600 });
		await settle();
		stop();
		bridge.emit(RESIZED_EVENT, { width: 800, height: 600 });
		await settle();
		expect(executed).toEqual([
			[ACTION_IDS.ui_set_window_fullscreen, [false]],
			[ACTION_IDS.ui_set_window_fullscreen, [true]]
		]);
		expect(bridge.listener_count(RESIZED_EVENT)).toBe(0);
	});

	it('subscribes to nothing outside the desktop shell', () => {
		bridge.uninstall();
		const stops = [
			target_assigned_reactor({ workspace_service, action_registry: registry }),
			fullscreen_reactor({ workspace_service, action_registry: registry })
		];
		for (const stop of stops) expect(() => stop()).not.toThrow();
	});
});
