import type { ActionRegistry } from './action_registry';
import type { OpStore } from './op_store.svelte';
import type { UiStore } from './ui_store.svelte';
import type { WorkspaceService } from './workspace_service';

export interface MountConfig {
	reset_app_state: boolean;
	bootstrap_default_vault_path: string | null;
}

/** What the core actions read of the settings store. */
export interface SettingsStoreView {
	readonly loaded: boolean;
	readonly global: {
		readonly zoom_percent: number;
		readonly confirm_window_close: boolean;
		readonly show_vault_dashboard_on_open: boolean;
	};
}

/** The stores every window page builds. */
export interface Stores {
	ui: UiStore;
	op: OpStore;
}

/** The stores the action modules see. Until a window has a settings store its settings read as not loaded. */
export interface ModuleStores {
	ui: UiStore;
	settings?: SettingsStoreView;
	op: OpStore;
}

export interface ModuleServices {
	workspace: WorkspaceService;
}

export interface ActionModuleContext {
	registry: ActionRegistry;
	stores: ModuleStores;
	services: ModuleServices;
	default_mount_config: MountConfig;
}

export type ActionModule = (context: ActionModuleContext) => void;

/** A running reaction to store changes or events; stopping it ends every callback. */
export type StopReactor = () => void;
