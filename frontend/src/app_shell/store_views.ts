// What the shell and the workspace read of stores that later subsystems add to the window's
// graph (vault, settings, tabs). Until a store exists its reading is the store's empty state.
import type { Stores } from '../app/app_types';
import type { HotkeysConfig } from '../hotkeys';

/** The open vault or folder root as the vault store holds it. */
export interface OpenRoot {
	id: string;
	name: string;
	path: string;
}

interface LaterStores {
	vault?: { readonly vault: OpenRoot | null };
	settings?: { readonly hotkeys_config: HotkeysConfig; readonly vault: WorkspaceVaultSettings };
	tab?: { readonly has_tabs: boolean };
}

const NO_BINDINGS: HotkeysConfig = Object.freeze({ bindings: Object.freeze([]) });

const later = (stores: Stores): LaterStores => stores as Stores & LaterStores;

export function open_root(stores: Stores): OpenRoot | null {
	return later(stores).vault?.vault ?? null;
}

export function hotkeys_config(stores: Stores): HotkeysConfig {
	return later(stores).settings?.hotkeys_config ?? NO_BINDINGS;
}

export function has_tabs(stores: Stores): boolean {
	return later(stores).tab?.has_tabs ?? false;
}

/** The vault settings the workspace reads; a window without a vault has the defaults. */
export interface WorkspaceVaultSettings {
	show_hidden_files: boolean;
	show_non_markdown_folders: boolean;
}

const DEFAULT_VAULT_SETTINGS: WorkspaceVaultSettings = Object.freeze({
	show_hidden_files: false,
	show_non_markdown_folders: false
});

export function vault_settings(stores: Stores): WorkspaceVaultSettings {
	return later(stores).settings?.vault ?? DEFAULT_VAULT_SETTINGS;
}
