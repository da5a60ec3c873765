import type { ActionRegistry } from './action_registry';
import type { OpStore } from './op_store.svelte';
import type { UiStore } from './ui_store.svelte';
import type { WorkspaceService } from './workspace_service';
import type { DocumentSaver, TabsAwaitingSave } from '../vault/unsaved_documents';
import type { VaultService } from '../vault/vault_service';
import type { OpenVaultStore } from '../vault/vault_store.svelte';
import type { UpdateService } from '../update/update_service';
import type { SettingsService } from '../settings/settings_service';
import type { AppSettingsStore } from '../settings/settings_store.svelte';
import type { HotkeyService } from '../theme/hotkey_service';
import type { ThemeService } from '../theme/theme_service';
import type { ClipboardService } from '../clipboard';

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
	vault: OpenVaultStore;
	ui: UiStore;
	settings: AppSettingsStore;
	op: OpStore;
}

/** The stores the action modules see. */
export interface ModuleStores {
	ui: UiStore;
	settings: AppSettingsStore;
	vault: OpenVaultStore;
	op: OpStore;
	/** Until a window has tabs, no document waits to be saved before a vault switch. */
	tab?: TabsAwaitingSave;
}

export interface ModuleServices {
	clipboard: ClipboardService;
	update: UpdateService;
	workspace: WorkspaceService;
	vault: VaultService;
	settings: SettingsService;
	hotkey: HotkeyService;
	theme: ThemeService;
	note?: DocumentSaver;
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
