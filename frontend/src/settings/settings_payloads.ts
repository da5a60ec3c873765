// Reading what callers and other windows hand the settings actions; anything that does not fit
// reads as null and is ignored.
import { SETTINGS_ENTRIES, type SettingsTabId } from './settings_catalogue';
import {
	coerce_global_setting,
	coerce_vault_setting,
	GLOBAL_SETTING_DEFAULTS,
	is_global_setting_key,
	is_vault_setting_key,
	VAULT_SETTING_DEFAULTS,
	type GlobalSettings,
	type VaultSettings
} from './settings_schema';

export type SettingsScope = 'global' | 'vault';

/** A `settings_changed` payload as this window uses it. */
export interface SettingsChange {
	scope: SettingsScope;
	vault_id: string | null;
	keys: string[];
	origin: string;
}

export type SettingPatch =
	{ scope: 'global'; patch: Partial<GlobalSettings> } | { scope: 'vault'; patch: Partial<VaultSettings> };

export interface OpenTarget {
	tab: string | null;
	entry_id: string | null;
}

const is_record = (value: unknown): value is Record<string, unknown> =>
	typeof value === 'object' && value !== null && !Array.isArray(value);

export function pick_setting_defaults<T extends object, K extends keyof T>(
	keys: readonly K[],
	defaults: T
): Pick<T, K> {
	const picked = {} as Pick<T, K>;
	for (const key of keys) picked[key] = defaults[key];
	return picked;
}

/** Keys outside the schema give null, so they cannot be shown or set through the settings actions. */
export function parse_setting_patch(payload: unknown): SettingPatch | null {
	if (!is_record(payload) || typeof payload.key !== 'string') return null;
	const { key, value } = payload;
	if (is_global_setting_key(key)) return { scope: 'global', patch: { [key]: coerce_global_setting(key, value) } };
	if (is_vault_setting_key(key)) return { scope: 'vault', patch: { [key]: coerce_vault_setting(key, value) } };
	return null;
}

export function parse_settings_change(payload: unknown): SettingsChange | null {
	if (!is_record(payload)) return null;
	const { scope, keys, origin, vault_id } = payload;
	if ((scope !== 'global' && scope !== 'vault') || !Array.isArray(keys) || typeof origin !== 'string') return null;
	return {
		scope,
		vault_id: typeof vault_id === 'string' ? vault_id : null,
		keys: keys.filter((key): key is string => typeof key === 'string'),
		origin
	};
}

export interface TabDefaults {
	global: Partial<GlobalSettings>;
	vault: Partial<VaultSettings>;
}

/** The defaults of a tab's own settings; theme colours and application items are not reset here. */
export function tab_defaults(tab: SettingsTabId): TabDefaults {
	const entries = SETTINGS_ENTRIES.filter((entry) => entry.tab === tab);
	const keys_of = (scope: SettingsScope) =>
		entries.filter((entry) => entry.scope === scope).map((entry) => entry.key as string);
	return {
		global: pick_setting_defaults(keys_of('global').filter(is_global_setting_key), GLOBAL_SETTING_DEFAULTS),
		vault: pick_setting_defaults(keys_of('vault').filter(is_vault_setting_key), VAULT_SETTING_DEFAULTS)
	};
}

export function parse_open_target(payload: unknown): OpenTarget {
	if (typeof payload === 'string') return { tab: payload, entry_id: null };
	if (!is_record(payload)) return { tab: null, entry_id: null };
	return {
		tab: typeof payload.tab === 'string' ? payload.tab : null,
		entry_id: typeof payload.entry_id === 'string' ? payload.entry_id : null
	};
}
