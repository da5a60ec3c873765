import { error_text } from '$shared/errors';
import { create_logger } from '$shared/logger';
import { trim_trailing_separators } from '$shared/paths';
import type { MountConfig } from '../core/mount_config';
import type { OpStore } from '../core/op_store.svelte';
import type { LaunchRoot } from '../workspace/workspace_port';
import type { SettingsPort, VaultSettingsPort } from '../settings/settings_ports';
import {
	coerce_vault_settings,
	VAULT_SETTING_DEFAULTS,
	VAULT_SETTING_KEYS,
	type VaultSettings
} from '../settings/settings_schema';
import type { SearchStore } from '../search/search_store.svelte';
import { FOLDER_PAGE_SIZE } from '../notes/folder_service';
import type { NotesPort } from '../notes/notes_port';
import type { NotesStore } from '../notes/notes_store.svelte';
import type { FolderStats } from '../notes/notes_types';
import type { VaultPort } from './vault_port';
import type { OpenVaultStore } from './vault_store.svelte';
import type {
	OpenedVaultSettings,
	Vault,
	VaultChangeResult,
	VaultOpenResult,
	VaultPathChoice,
	VaultStartupResult
} from './vault_types';

const log = create_logger('vault_service');

export const STARTUP_OP = 'app.startup';
export const VAULT_CHANGE_OP = 'vault.change';
export const VAULT_PIN_OP = 'vault.pin';
export const VAULT_REMOVE_OP = 'vault.remove';

/** Global setting: the pinned vaults' ids, in pin order. */
export const PINNED_VAULT_IDS_KEY = 'pinned_vault_ids';

/** Thrown inside an open that a later open has superseded; it never leaves the service. */
export class StaleVaultOpenError extends Error {
	constructor() {
		super('Stale vault-open request');
		this.name = 'StaleVaultOpenError';
	}
}

const UNAVAILABLE_PHRASES = ['vault unavailable', 'could not be found', 'no such file or directory'];

/** Whether a failure says the vault's folder is gone, in the back end's or the system's words. */
export function is_vault_unavailable_error(text: string): boolean {
	const lowered = text.toLowerCase();
	return UNAVAILABLE_PHRASES.some((phrase) => lowered.includes(phrase));
}

/** The root a window claims for the vault store's open vault or folder, or null without one. */
export function window_root_of(vault_store: Pick<OpenVaultStore, 'vault' | 'is_file_root'>): LaunchRoot | null {
	const vault = vault_store.vault;
	if (vault === null) return null;
	return { root_id: vault.id, root_path: vault.path, root_kind: vault_store.is_file_root ? 'folder' : 'vault' };
}

/** The last segment of a folder path, either separator; the trimmed path when that is empty. */
export function folder_root_name(path: string): string {
	const trimmed = trim_trailing_separators(path);
	const name = trimmed.split(/[/\\]/).at(-1) ?? '';
	return name === '' ? trimmed : name;
}

/** The string members of a stored list; anything but a list reads as empty. */
function stored_strings(value: unknown): string[] {
	if (!Array.isArray(value)) return [];
	return value.filter((item): item is string => typeof item === 'string');
}

/** Per-vault setting: the starred notes and folders, as vault-relative paths. */
export const STARRED_PATHS_KEY = 'starred_paths';

export type DashboardStatsResult =
	{ status: 'ready'; stats: FolderStats } | { status: 'failed'; error: string } | { status: 'skipped' };

export interface VaultServiceInput {
	vault_port: VaultPort;
	notes_port: Pick<NotesPort, 'list_folder_contents' | 'get_folder_stats'>;
	/** The window's serialised ports, so pin writes queue behind the window's other global writes. */
	settings_port: Pick<SettingsPort, 'get_setting' | 'set_setting'>;
	vault_settings_port: Pick<VaultSettingsPort, 'get_vault_settings' | 'get_vault_setting' | 'set_vault_setting'>;
	vault_store: OpenVaultStore;
	notes_store: NotesStore;
	editor_store: { reset(): void };
	op_store: OpStore;
	/** Emptied whenever the window opens another root. */
	search_store: Pick<SearchStore, 'reset'>;
	now_ms: () => number;
}

/**
 * One window's side of the vault life cycle. Whichever open started last is the only one that may
 * change the stores; every operation reports failures as results and never throws.
 */
export class VaultService {
	readonly #port: VaultPort;
	readonly #settings: VaultServiceInput['settings_port'];
	readonly #vault_settings: VaultServiceInput['vault_settings_port'];
	readonly #notes_port: VaultServiceInput['notes_port'];
	readonly #store: OpenVaultStore;
	readonly #notes: NotesStore;
	readonly #editor: VaultServiceInput['editor_store'];
	readonly #ops: OpStore;
	readonly #search: Pick<SearchStore, 'reset'>;
	readonly #now_ms: () => number;
	#active_open_revision = 0;

	constructor(input: VaultServiceInput) {
		this.#port = input.vault_port;
		this.#notes_port = input.notes_port;
		this.#settings = input.settings_port;
		this.#vault_settings = input.vault_settings_port;
		this.#store = input.vault_store;
		this.#notes = input.notes_store;
		this.#editor = input.editor_store;
		this.#search = input.search_store;
		this.#ops = input.op_store;
		this.#now_ms = input.now_ms;
	}

	async initialize(mount_config: MountConfig): Promise<VaultStartupResult> {
		if (mount_config.reset_app_state) this.reset_app_state();
		this.#start(STARTUP_OP);
		try {
			let vault_settings: OpenedVaultSettings = null;
			const bootstrap_path = mount_config.bootstrap_default_vault_path;
			if (this.#store.vault === null && bootstrap_path !== null && bootstrap_path !== '') {
				const revision = this.#begin_open_revision();
				vault_settings = await this.#open_vault(() => this.#port.open_vault(bootstrap_path), revision);
			} else {
				const [vaults, pinned] = await Promise.all([this.#port.list_vaults(), this.load_pinned_vault_ids()]);
				// The list first: pins of vaults that are no longer listed drop out.
				this.#store.set_recent_vaults(vaults);
				this.#store.set_pinned_vault_ids(pinned);
				const open = this.#store.vault;
				if (open !== null) vault_settings = await this.load_vault_settings(open.id);
			}
			this.#ops.succeed(STARTUP_OP);
			return { status: 'ready', has_vault: this.#store.vault !== null, vault_settings };
		} catch (failure) {
			return { status: 'error', error: this.#fail(STARTUP_OP, failure, 'App startup failed') };
		}
	}

	async choose_vault_path(): Promise<VaultPathChoice> {
		try {
			const path = await this.#port.choose_vault();
			return path === null ? { status: 'cancelled' } : { status: 'selected', path };
		} catch (failure) {
			return { status: 'failed', error: error_text(failure) };
		}
	}

	change_vault_by_path(path: string): Promise<VaultOpenResult> {
		return this.#change_vault(() => this.#port.open_vault(path), 'Choose vault failed');
	}

	change_vault_by_id(id: string): Promise<VaultOpenResult> {
		return this.#change_vault(() => this.#port.open_vault_by_id(id), 'Select vault failed');
	}

	open_scratch_vault(): Promise<VaultOpenResult> {
		return this.#change_vault(() => this.#port.open_scratch_vault(), 'Open scratch vault failed');
	}

	/** Makes a single file's folder the window's root, without the back end; opens in flight go stale. */
	open_file_root(root: Pick<LaunchRoot, 'root_id' | 'root_path'>): void {
		this.#begin_open_revision();
		const now = this.#now_ms();
		this.#forget_open_root();
		this.#store.set_file_root({
			id: root.root_id,
			path: root.root_path,
			name: folder_root_name(root.root_path),
			created_at: now,
			last_opened_at: now,
			note_count: null,
			is_available: true
		});
	}

	async toggle_vault_pin(id: string): Promise<VaultChangeResult> {
		if (!this.#store.recent_vaults.some((vault) => vault.id === id)) {
			return { status: 'failed', error: 'Vault not found in recent list' };
		}
		const pinned = this.#store.pinned_vault_ids;
		this.#start(VAULT_PIN_OP);
		// Shown at once; a failed save takes it back.
		this.#store.toggle_pinned_vault(id);
		try {
			await this.save_pinned_vault_ids(this.#store.pinned_vault_ids);
			this.#ops.succeed(VAULT_PIN_OP);
			return { status: 'success' };
		} catch (failure) {
			this.#store.set_pinned_vault_ids(pinned);
			return { status: 'failed', error: this.#fail(VAULT_PIN_OP, failure, 'Toggle vault pin failed') };
		}
	}

	async remove_vault_from_registry(id: string): Promise<VaultChangeResult> {
		if (this.get_active_vault_id() === id) return { status: 'failed', error: 'Cannot remove active vault' };
		const recent = this.#store.recent_vaults;
		const pinned = this.#store.pinned_vault_ids;
		this.#start(VAULT_REMOVE_OP);
		try {
			await this.#port.remove_vault(id);
			const [vaults, pinned] = await Promise.all([this.#port.list_vaults(), this.load_pinned_vault_ids()]);
			this.#store.set_recent_vaults(vaults);
			this.#store.set_pinned_vault_ids(pinned);
			// The removed vault left the list, so the store's pins no longer hold it.
			await this.save_pinned_vault_ids(this.#store.pinned_vault_ids);
			this.#ops.succeed(VAULT_REMOVE_OP);
			return { status: 'success' };
		} catch (failure) {
			this.#store.set_recent_vaults(recent);
			this.#store.set_pinned_vault_ids(pinned);
			return { status: 'failed', error: this.#fail(VAULT_REMOVE_OP, failure, 'Remove vault from registry failed') };
		}
	}

	/** The defaults overlaid with what the vault stores; a failed read gives the defaults. */
	async load_vault_settings(id: string): Promise<VaultSettings> {
		try {
			const stored = await this.#vault_settings.get_vault_settings(id, VAULT_SETTING_KEYS);
			return { ...VAULT_SETTING_DEFAULTS, ...coerce_vault_settings(stored) };
		} catch (failure) {
			log.error('Load vault settings failed', { error: error_text(failure) });
			return { ...VAULT_SETTING_DEFAULTS };
		}
	}

	/** Unreadable pins count as none: a window must still start. */
	async load_pinned_vault_ids(): Promise<string[]> {
		try {
			return stored_strings(await this.#settings.get_setting(PINNED_VAULT_IDS_KEY));
		} catch (failure) {
			log.error('Load pinned vault IDs failed', { error: error_text(failure) });
			return [];
		}
	}

	/** Failures reach the caller, which puts the previous pins back. */
	async save_pinned_vault_ids(ids: readonly string[]): Promise<void> {
		await this.#settings.set_setting(PINNED_VAULT_IDS_KEY, [...ids]);
	}

	reset_app_state(): void {
		this.#store.reset();
		this.#notes.reset();
		this.#editor.reset();
		this.#ops.reset_all();
	}

	/** The vault's starred paths; unreadable ones count as none. */
	async load_starred_paths(id: string): Promise<string[]> {
		try {
			return stored_strings(await this.#vault_settings.get_vault_setting(id, STARRED_PATHS_KEY));
		} catch (failure) {
			log.error('Load starred paths failed', { error: error_text(failure) });
			return [];
		}
	}

	/** A folder root keeps no settings; a failed write is logged and the stars stay shown. */
	async save_starred_paths(id: string, paths: readonly string[]): Promise<void> {
		if (this.#store.is_file_root) return;
		try {
			await this.#vault_settings.set_vault_setting(id, STARRED_PATHS_KEY, [...paths]);
		} catch (failure) {
			log.error('Save starred paths failed', { error: error_text(failure) });
		}
	}

	/** The open vault root's counts, into the notes store unless another vault opened meanwhile. */
	async refresh_dashboard_stats(): Promise<DashboardStatsResult> {
		const vault = this.#store.vault;
		if (vault === null) return { status: 'skipped' };
		this.#notes.set_dashboard_stats_loading();
		const result = await this.#fetch_dashboard_stats(vault.id);
		if (this.#store.vault?.id !== vault.id) return { status: 'skipped' };
		this.#store_dashboard_stats(result);
		return result;
	}

	reset_change_operation(): void {
		this.#ops.reset(VAULT_CHANGE_OP);
	}

	get_active_vault_id(): string | null {
		return this.#store.vault?.id ?? null;
	}

	async #change_vault(fetch: () => Promise<Vault>, failure_message: string): Promise<VaultOpenResult> {
		const revision = this.#begin_open_revision();
		this.#start(VAULT_CHANGE_OP);
		try {
			const vault_settings = await this.#open_vault(fetch, revision);
			if (!this.#is_current(revision)) return { status: 'stale' };
			this.#ops.succeed(VAULT_CHANGE_OP);
			return { status: 'opened', vault_settings, opened_from_vault_switch: true };
		} catch (failure) {
			if (failure instanceof StaleVaultOpenError) return { status: 'stale' };
			// An open that failed is a failure even when a newer one began meanwhile; the newer one
			// owns the operation's state.
			const error = this.#log_failure(failure, failure_message);
			if (this.#is_current(revision)) this.#ops.fail(VAULT_CHANGE_OP, error);
			return { status: 'failed', error };
		}
	}

	/**
	 * The back end registers or reopens the vault first; the window keeps showing the previous one
	 * until everything of the new one has loaded, and then replaces the stores in one step.
	 */
	async #open_vault(fetch: () => Promise<Vault>, revision: number): Promise<VaultSettings> {
		const vault = await fetch();
		this.#throw_if_stale(revision);
		await this.#port.remember_last_vault(vault.id);
		this.#throw_if_stale(revision);
		const [root_page, vaults, pinned] = await Promise.all([
			this.#notes_port.list_folder_contents(vault.id, '', 0, FOLDER_PAGE_SIZE),
			this.#port.list_vaults(),
			this.load_pinned_vault_ids()
		]);
		this.#throw_if_stale(revision);
		const starred = await this.load_starred_paths(vault.id);
		const vault_settings = await this.load_vault_settings(vault.id);
		this.#throw_if_stale(revision);
		this.#forget_open_root();
		this.#store.set_vault(vault);
		this.#notes.merge_folder_contents('', root_page);
		this.#store.set_recent_vaults(vaults);
		this.#store.set_pinned_vault_ids(pinned);
		this.#notes.set_starred_paths(starred);
		this.#notes.set_dashboard_stats_loading();
		void this.#trigger_dashboard_stats_refresh(vault.id, revision);
		return vault_settings;
	}

	/** What belonged to the root the window showed until now. */
	#forget_open_root(): void {
		this.#store.clear();
		this.#notes.reset();
		this.#editor.reset();
		this.#search.reset();
	}

	/** Not awaited by the open; an answer for an open that was superseded is dropped. */
	async #trigger_dashboard_stats_refresh(vault_id: string, revision: number): Promise<void> {
		const result = await this.#fetch_dashboard_stats(vault_id);
		if (this.#is_current(revision) && this.#store.vault?.id === vault_id) this.#store_dashboard_stats(result);
	}

	async #fetch_dashboard_stats(vault_id: string): Promise<DashboardStatsResult> {
		try {
			return { status: 'ready', stats: await this.#notes_port.get_folder_stats(vault_id, '') };
		} catch (failure) {
			const error = error_text(failure);
			log.error('Load dashboard stats failed', { error, vault_id });
			return { status: 'failed', error };
		}
	}

	#store_dashboard_stats(result: DashboardStatsResult): void {
		if (result.status === 'ready') this.#notes.set_dashboard_stats(result.stats);
		else if (result.status === 'failed') this.#notes.set_dashboard_stats_error(result.error);
	}

	#begin_open_revision(): number {
		this.#active_open_revision += 1;
		return this.#active_open_revision;
	}

	#is_current(revision: number): boolean {
		return revision === this.#active_open_revision;
	}

	#throw_if_stale(revision: number): void {
		if (!this.#is_current(revision)) throw new StaleVaultOpenError();
	}

	#start(key: string): void {
		this.#ops.start(key, this.#now_ms());
	}

	#fail(key: string, failure: unknown, message: string): string {
		const text = this.#log_failure(failure, message);
		this.#ops.fail(key, text);
		return text;
	}

	#log_failure(failure: unknown, message: string): string {
		const text = error_text(failure);
		log.error(message, { error: text });
		return text;
	}
}
