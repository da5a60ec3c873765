import { invoke_command } from '$shared/ipc';
import { keyed_write_queue } from '$shared/keyed_write_queue';
import { detect_platform } from '$shared/platform';
import { listen } from '$shared/shell';

export const SETTINGS_CHANGED_EVENT = 'settings_changed';

/** A map of stored keys to their JSON values, as the back end returns it. */
export type StoredSettings = Record<string, unknown>;

export type StopListening = () => void;

export interface SettingsPort {
	get_setting(key: string): Promise<unknown>;
	get_settings(keys: readonly string[]): Promise<StoredSettings>;
	set_setting(key: string, value: unknown): Promise<void>;
	set_settings(entries: StoredSettings): Promise<void>;
	/** Each payload of `settings_changed` goes to the callback, whichever window caused it. */
	subscribe_changes(callback: (payload: unknown) => void): Promise<StopListening>;
}

export interface VaultSettingsPort {
	get_vault_setting(vault_id: string, key: string): Promise<unknown>;
	get_vault_settings(vault_id: string, keys: readonly string[]): Promise<StoredSettings>;
	set_vault_setting(vault_id: string, key: string, value: unknown): Promise<void>;
	set_vault_settings(vault_id: string, entries: StoredSettings): Promise<void>;
}

const stored_map = (value: unknown): StoredSettings =>
	typeof value === 'object' && value !== null && !Array.isArray(value) ? (value as StoredSettings) : {};

export function create_settings_port(): SettingsPort {
	return {
		get_setting: async (key) => (await invoke_command<unknown>('get_setting', { key })) ?? null,
		get_settings: async (keys) => stored_map(await invoke_command('get_settings', { keys: [...keys] })),
		set_setting: async (key, value) => {
			await invoke_command('set_setting', { key, value });
		},
		set_settings: async (entries) => {
			await invoke_command('set_settings', { entries });
		},
		subscribe_changes: async (callback) => {
			// Outside the desktop shell no other window can change anything.
			if (!detect_platform().is_desktop_shell) return () => {};
			return listen<unknown>(SETTINGS_CHANGED_EVENT, (event) => callback(event.payload));
		}
	};
}

export function create_vault_settings_port(): VaultSettingsPort {
	return {
		get_vault_setting: async (vault_id, key) =>
			(await invoke_command<unknown>('get_vault_setting', { vaultId: vault_id, key })) ?? null,
		get_vault_settings: async (vault_id, keys) =>
			stored_map(await invoke_command('get_vault_settings', { vaultId: vault_id, keys: [...keys] })),
		set_vault_setting: async (vault_id, key, value) => {
			await invoke_command('set_vault_setting', { vaultId: vault_id, key, value });
		},
		set_vault_settings: async (vault_id, entries) => {
			await invoke_command('set_vault_settings', { vaultId: vault_id, entries });
		}
	};
}

/** The queue key of this window's global writes. */
export const GLOBAL_WRITE_KEY = 'global';

/**
 * One window's global writes reach the back end one at a time, in call order; reads and the
 * subscription are never held up by them.
 */
export function serialize_settings_writes(port: SettingsPort): SettingsPort {
	const enqueue = keyed_write_queue();
	return {
		get_setting: (key) => port.get_setting(key),
		get_settings: (keys) => port.get_settings(keys),
		set_setting: (key, value) => enqueue(GLOBAL_WRITE_KEY, () => port.set_setting(key, value)),
		set_settings: (entries) => enqueue(GLOBAL_WRITE_KEY, () => port.set_settings(entries)),
		subscribe_changes: (callback) => port.subscribe_changes(callback)
	};
}

/** Writes to one vault run one at a time; writes to different vaults may overlap. */
export function serialize_vault_settings_writes(port: VaultSettingsPort): VaultSettingsPort {
	const enqueue = keyed_write_queue();
	return {
		get_vault_setting: (vault_id, key) => port.get_vault_setting(vault_id, key),
		get_vault_settings: (vault_id, keys) => port.get_vault_settings(vault_id, keys),
		set_vault_setting: (vault_id, key, value) => enqueue(vault_id, () => port.set_vault_setting(vault_id, key, value)),
		set_vault_settings: (vault_id, entries) => enqueue(vault_id, () => port.set_vault_settings(vault_id, entries))
	};
}
