// What the shell and the workspace read of the stores a window's graph may lack (tabs): a missing
// store reads as that store's empty state.
import type { Stores } from './stores';
import type { HotkeysConfig } from '../hotkeys';
import type { RecentFileEntry, RecentFileMatch } from '../recent_files/recent_files_types';
import type { DashboardStatsStatus, Vault } from '../vault/vault_types';

/** The open vault or folder root as the vault store holds it. */
export type OpenRoot = Vault;

/** The vault root's statistics as the notes store keeps them for the dashboards. */
export interface DashboardStats {
	status: DashboardStatsStatus;
	value: { note_count: number; folder_count: number } | null;
	error: string | null;
}

interface OptionalStores {
	tab?: { readonly has_tabs: boolean };
}

const optional = (stores: Stores): OptionalStores => stores as Stores & OptionalStores;

export function open_root(stores: Stores): OpenRoot | null {
	return stores.vault.vault;
}

export function dashboard_stats(stores: Stores): DashboardStats {
	return stores.notes.dashboard_stats;
}

export function recent_file_entries(stores: Stores): readonly RecentFileEntry[] {
	return stores.recent_files.entries;
}

export function recent_file_filter_results(stores: Stores): readonly RecentFileMatch[] {
	return stores.recent_files.filter_results;
}

/** Empty until the settings have loaded. */
export function hotkeys_config(stores: Stores): HotkeysConfig {
	return stores.settings.hotkeys_config;
}

export function has_tabs(stores: Stores): boolean {
	return optional(stores).tab?.has_tabs ?? false;
}

/** The vault settings the workspace reads; a window without a vault has the defaults. */
export interface WorkspaceVaultSettings {
	show_hidden_files: boolean;
	show_non_markdown_folders: boolean;
}

export function vault_settings(stores: Stores): WorkspaceVaultSettings {
	return stores.settings.vault;
}
