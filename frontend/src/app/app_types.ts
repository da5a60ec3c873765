import type { ActionRegistry } from '../core/action_registry';
import type { MountConfig } from '../core/mount_config';
import type { ActiveTabSnapshots } from '../editor/editor_reactors.svelte';
import type { EditorTabsView } from '../editor/editor_service';
import type { TabsAwaitingSave } from '../vault/unsaved_documents';
import type { Stores } from './stores';
import type { Services } from './window_services';

export type { Stores } from './stores';
export type { Services } from './window_services';

/** What the zoom actions read of the settings store. */
export interface SettingsStoreView {
	readonly loaded: boolean;
	readonly global: {
		readonly zoom_percent: number;
		readonly confirm_window_close: boolean;
		readonly show_vault_dashboard_on_open: boolean;
	};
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

/** The stores the action modules are handed. */
export type ModuleStores = Pick<
	Stores,
	'ui' | 'settings' | 'vault' | 'op' | 'editor' | 'outline' | 'search' | 'recent_files' | 'tab' | 'notes' | 'session'
>;

/** The services the action modules are handed. */
export type ModuleServices = Pick<
	Services,
	| 'clipboard'
	| 'update'
	| 'workspace'
	| 'shell'
	| 'print'
	| 'vault'
	| 'settings'
	| 'hotkey'
	| 'theme'
	| 'editor'
	| 'outline'
	| 'folder'
	| 'documents'
	| 'recent_files'
	| 'tab'
	| 'search'
	| 'note'
	| 'session'
	| 'root_documents'
>;

/**
 * The parts of the window that one action module uses, named by their keys:
 * `ModuleContext<'ui', 'vault' | 'workspace'>` gives the module the UI store and two services.
 */
export interface ModuleContext<
	StoreKey extends keyof ModuleStores = never,
	ServiceKey extends keyof ModuleServices = never
> {
	registry: ActionRegistry;
	stores: Pick<ModuleStores, StoreKey>;
	services: Pick<ModuleServices, ServiceKey>;
	default_mount_config: MountConfig;
}

/** What the window hands every module of its list; each module takes the parts it names. */
export type ActionModuleContext = ModuleContext<keyof ModuleStores, keyof ModuleServices>;

export type ActionModule = (context: ActionModuleContext) => void;
