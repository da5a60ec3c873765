// Records of the vault subsystem as the front end sees them.
import type { VaultSettings } from '../settings/settings_schema';

/** A registered vault as the back end reports it, or the vault-shaped record of a folder root. */
export interface Vault {
	id: string;
	path: string;
	name: string;
	created_at: number | null;
	last_opened_at: number | null;
	note_count: number | null;
	is_available: boolean;
	/** Absent on folder roots. */
	is_scratch?: boolean;
}

/**
 * The per-vault settings an open hands to the window, complete and coerced. Null only where no
 * vault is open: the window then goes on with their defaults.
 */
export type OpenedVaultSettings = VaultSettings | null;

export type VaultOpenResult =
	| { status: 'opened'; vault_settings: VaultSettings; opened_from_vault_switch: true }
	| { status: 'stale' }
	| { status: 'failed'; error: string };

export type VaultStartupResult =
	{ status: 'ready'; has_vault: boolean; vault_settings: OpenedVaultSettings } | { status: 'error'; error: string };

export type VaultPathChoice =
	{ status: 'selected'; path: string } | { status: 'cancelled' } | { status: 'failed'; error: string };

/** Outcome of pinning or forgetting a vault. */
export type VaultChangeResult = { status: 'success' } | { status: 'failed'; error: string };

/** A recent file as the recent-files list reports it. */
export type { RecentFileEntry } from '../recent_files/recent_files_types';

export type DashboardStatsStatus = 'idle' | 'loading' | 'ready' | 'error';
