import type { ActionRegistry } from '../core/action_registry';
import type { MountConfig } from '../core/mount_config';
import type { OpStore } from '../core/op_store.svelte';
import type { UiStore } from '../core/ui_store.svelte';
import type { WorkspaceService } from '../workspace/workspace_service';
import type { DocumentSaver, TabsAwaitingSave } from '../vault/unsaved_documents';
import type { VaultService } from '../vault/vault_service';
import type { OpenVaultStore } from '../vault/vault_store.svelte';
import type { UpdateService } from '../update/update_service';
import type { SettingsService } from '../settings/settings_service';
import type { AppSettingsStore } from '../settings/settings_store.svelte';
import type { HotkeyService } from '../hotkeys/hotkey_service';
import type { ThemeService } from '../theme/theme_service';
import type { ClipboardService } from '../clipboard';
import type { EditorService, EditorTabsView } from '../editor/editor_service';
import type { EditorStore } from '../editor/editor_store.svelte';
import type { ActiveTabSnapshots } from '../editor/editor_reactors.svelte';
import type { OutlineService } from '../outline/outline_service';
import type { OutlineStore } from '../outline/outline_store.svelte';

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
	editor: EditorStore;
	outline: OutlineStore;
}

/** What the window's modules read and write of the tab store. */
export interface WindowTabs extends TabsAwaitingSave, ActiveTabSnapshots, EditorTabsView {
	readonly active_tab: {
		readonly id: string;
		readonly note_path: string;
		readonly title: string;
		readonly is_dirty: boolean;
	} | null;
}

/** The stores the action modules see. */
export interface ModuleStores {
	ui: UiStore;
	settings: AppSettingsStore;
	vault: OpenVaultStore;
	op: OpStore;
	editor: EditorStore;
	outline: OutlineStore;
	/** Until a window has tabs, no document waits to be saved before a vault switch. */
	tab?: WindowTabs;
}

export interface ModuleServices {
	clipboard: ClipboardService;
	update: UpdateService;
	workspace: WorkspaceService;
	vault: VaultService;
	settings: SettingsService;
	hotkey: HotkeyService;
	theme: ThemeService;
	editor: EditorService;
	outline: OutlineService;
	note?: DocumentSaver;
}

export interface ActionModuleContext {
	registry: ActionRegistry;
	stores: ModuleStores;
	services: ModuleServices;
	default_mount_config: MountConfig;
}

export type ActionModule = (context: ActionModuleContext) => void;
