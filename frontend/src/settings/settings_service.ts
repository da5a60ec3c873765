import { error_text } from '$shared/errors';
import { create_logger } from '$shared/logger';
import {
	DEFAULT_UI_LAYOUT,
	DEFAULT_LAYOUT_KEY,
	parse_ui_layout_memory,
	remember_ui_layout,
	UI_LAYOUT_SETTING_KEY,
	ui_layout_for_root,
	ui_layout_memory_value,
	type UiLayout
} from '../core/ui_layout';
import { pick_setting_defaults } from './settings_payloads';
import type { SettingsPort, StoredSettings, VaultSettingsPort } from './settings_ports';
import {
	coerce_global_settings,
	coerce_vault_settings,
	GLOBAL_SETTING_DEFAULTS,
	GLOBAL_SETTING_KEYS,
	is_global_setting_key,
	is_vault_setting_key,
	VAULT_SETTING_DEFAULTS,
	VAULT_SETTING_KEYS,
	type GlobalSettings,
	type VaultSettings
} from './settings_schema';

const log = create_logger('settings_service');

export const RECENT_COMMAND_IDS_KEY = 'recent_command_ids';

export type SettingsSaveResult = { status: 'success' } | { status: 'failed'; error: string };

/** The vault port's listing; `ListedVault` is the record the vault port answers with. */
export interface VaultListPort<ListedVault> {
	list_vaults(): Promise<ListedVault[]>;
}

/**
 * Reads and writes one window's settings through its serialised ports. Everything read is
 * complete and coerced: a key the file lacks reads as its default.
 */
export class SettingsService<ListedVault = unknown> {
	readonly #settings: SettingsPort;
	readonly #vault_settings: VaultSettingsPort;
	readonly #vaults: VaultListPort<ListedVault>;
	/** Settles once the change subscription has started or failed. */
	change_subscription: Promise<void> = Promise.resolve();

	constructor(
		settings_port: SettingsPort,
		vault_settings_port: VaultSettingsPort,
		vault_port: VaultListPort<ListedVault>
	) {
		this.#settings = settings_port;
		this.#vault_settings = vault_settings_port;
		this.#vaults = vault_port;
	}

	async load_global(): Promise<GlobalSettings> {
		return (await this.load_global_entries()).values;
	}

	/** The settings with the keys the file holds a value for: the ones the user chose. */
	async load_global_entries(): Promise<{ values: GlobalSettings; stored_keys: string[] }> {
		const { values, stored_keys } = await this.read_global_entries(GLOBAL_SETTING_KEYS);
		return { values: { ...GLOBAL_SETTING_DEFAULTS, ...values }, stored_keys };
	}

	async read_global(keys: readonly string[]): Promise<Partial<GlobalSettings>> {
		return (await this.read_global_entries(keys)).values;
	}

	async read_global_entries(
		keys: readonly string[]
	): Promise<{ values: Partial<GlobalSettings>; stored_keys: string[] }> {
		const schema_keys = keys.filter(is_global_setting_key);
		if (schema_keys.length === 0) return { values: {}, stored_keys: [] };
		const stored = await this.#settings.get_settings(schema_keys);
		return {
			values: { ...pick_setting_defaults(schema_keys, GLOBAL_SETTING_DEFAULTS), ...coerce_global_settings(stored) },
			stored_keys: schema_keys.filter((key) => stored[key] !== undefined && stored[key] !== null)
		};
	}

	save_global(patch: Partial<GlobalSettings>): Promise<SettingsSaveResult> {
		return this.save_entries(patch);
	}

	/** Writes any global keys at once, schema keys or not. */
	async save_entries(entries: StoredSettings): Promise<SettingsSaveResult> {
		try {
			await this.#settings.set_settings({ ...entries });
			return { status: 'success' };
		} catch (failure) {
			const error = error_text(failure);
			log.error('Save settings failed', { error });
			return { status: 'failed', error };
		}
	}

	async load_vault(vault_id: string): Promise<VaultSettings> {
		return { ...VAULT_SETTING_DEFAULTS, ...(await this.read_vault(vault_id, VAULT_SETTING_KEYS)) };
	}

	async read_vault(vault_id: string, keys: readonly string[]): Promise<Partial<VaultSettings>> {
		const schema_keys = keys.filter(is_vault_setting_key);
		if (schema_keys.length === 0) return {};
		const stored = await this.#vault_settings.get_vault_settings(vault_id, schema_keys);
		return { ...pick_setting_defaults(schema_keys, VAULT_SETTING_DEFAULTS), ...coerce_vault_settings(stored) };
	}

	async save_vault(vault_id: string, patch: Partial<VaultSettings>): Promise<SettingsSaveResult> {
		try {
			await this.#vault_settings.set_vault_settings(vault_id, { ...patch });
			return { status: 'success' };
		} catch (failure) {
			const error = error_text(failure);
			log.error('Save vault settings failed', { error });
			return { status: 'failed', error };
		}
	}

	async list_vaults(): Promise<ListedVault[]> {
		try {
			return await this.#vaults.list_vaults();
		} catch (failure) {
			log.error('Listing vaults failed', { error: error_text(failure) });
			return [];
		}
	}

	/**
	 * Starts listening at once; the returned stop waits for the listener to exist, and no change
	 * reaches the callback after it.
	 */
	subscribe_changes(callback: (payload: unknown) => void): () => void {
		let stopped = false;
		const started = this.#settings.subscribe_changes((payload) => {
			if (!stopped) callback(payload);
		});
		this.change_subscription = started.then(
			() => {},
			(failure) => {
				log.error('Subscribing to settings changes failed', { error: error_text(failure) });
			}
		);
		return () => {
			stopped = true;
			started.then(
				(stop) => stop(),
				() => {}
			);
		};
	}

	wait_for_change_subscription(): Promise<void> {
		return this.change_subscription;
	}

	/** Null when the list could not be read: then nothing may be written over the stored one. */
	async load_recent_command_ids(): Promise<string[] | null> {
		try {
			const value = await this.#settings.get_setting(RECENT_COMMAND_IDS_KEY);
			if (!Array.isArray(value)) return [];
			return value.filter((id): id is string => typeof id === 'string');
		} catch (failure) {
			log.error('Load recent command IDs failed', { error: error_text(failure) });
			return null;
		}
	}

	async save_recent_command_ids(ids: readonly string[]): Promise<SettingsSaveResult> {
		try {
			await this.#settings.set_setting(RECENT_COMMAND_IDS_KEY, [...ids]);
			return { status: 'success' };
		} catch (failure) {
			const error = error_text(failure);
			log.error('Save recent command IDs failed', { error });
			return { status: 'failed', error };
		}
	}

	async load_ui_layout_memory() {
		return parse_ui_layout_memory(await this.#settings.get_setting(UI_LAYOUT_SETTING_KEY));
	}

	/** The layout remembered for the root, or for "default" without a root. */
	async load_ui_layout(root_id: string | null): Promise<UiLayout> {
		try {
			return ui_layout_for_root(await this.load_ui_layout_memory(), root_id ?? DEFAULT_LAYOUT_KEY);
		} catch (failure) {
			log.error('Load UI layout failed', { error: error_text(failure) });
			return { ...DEFAULT_UI_LAYOUT };
		}
	}

	/** Never rejects: losing a layout is not worth interrupting anything for. */
	async save_ui_layout(root_id: string | null, layout: UiLayout): Promise<void> {
		try {
			const memory = remember_ui_layout(await this.load_ui_layout_memory(), root_id ?? DEFAULT_LAYOUT_KEY, layout);
			await this.#settings.set_setting(UI_LAYOUT_SETTING_KEY, ui_layout_memory_value(memory));
		} catch (failure) {
			log.error('Save UI layout failed', { error: error_text(failure) });
		}
	}
}
