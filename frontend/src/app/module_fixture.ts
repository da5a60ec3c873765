// A document window's action-module record over real stores and a real workspace service, for tests.
import { ActionRegistry } from './action_registry';
import type { ActionModule, ActionModuleContext, SettingsStoreView } from './app_types';
import { OpStore } from './op_store.svelte';
import { UiStore } from './ui_store.svelte';
import { create_workspace_port } from './workspace_port';
import { WorkspaceService } from './workspace_service';

export interface SettingsFixture extends SettingsStoreView {
	loaded: boolean;
	global: { zoom_percent: number; confirm_window_close: boolean; show_vault_dashboard_on_open: boolean };
}

export function settings_fixture(overrides: Partial<SettingsFixture['global']> = {}): SettingsFixture {
	return {
		loaded: true,
		global: { zoom_percent: 100, confirm_window_close: false, show_vault_dashboard_on_open: true, ...overrides }
	};
}

export function module_context(
	modules: ActionModule[],
	options: { settings?: SettingsFixture; reset_app_state?: boolean } = {}
): ActionModuleContext {
	const context: ActionModuleContext = {
		registry: new ActionRegistry(),
		stores: { ui: new UiStore(), settings: options.settings, op: new OpStore() },
		services: { workspace: new WorkspaceService(create_workspace_port()) },
		default_mount_config: {
			reset_app_state: options.reset_app_state ?? false,
			bootstrap_default_vault_path: null
		}
	};
	for (const register of modules) register(context);
	return context;
}
