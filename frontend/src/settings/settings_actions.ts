import { toast } from 'svelte-sonner';
import { ACTION_IDS } from '../core/action_ids';
import type { ActionRegistry } from '../core/action_registry';
import type { HotkeyBinding } from '../hotkeys';
import type { HotkeyService } from '../hotkeys/hotkey_service';
import { DEFAULT_THEME_ID } from '../theme/theme_model';
import { THEME_SETTING_KEYS, type ThemeService } from '../theme/theme_service';
import { is_settings_tab, setting_label } from './settings_catalogue';
import { parse_setting_patch, parse_settings_change, tab_defaults, type SettingsChange } from './settings_payloads';
import { is_global_setting_key, type GlobalSettings, type VaultSettings } from './settings_schema';
import type { SettingsService } from './settings_service';
import type { AppSettingsStore } from './settings_store.svelte';
import { parse_settings_open_request } from './window/settings_navigation';
import type { WorkspaceService } from '../workspace/workspace_service';

export interface SettingsActionsInput {
	registry: ActionRegistry;
	settings_store: AppSettingsStore;
	settings_service: SettingsService;
	theme_service: Pick<ThemeService, 'load_themes'>;
	hotkey_service: Pick<HotkeyService, 'load_hotkey_overrides' | 'save_hotkey_overrides' | 'merge_config'>;
	/** The platform's default key bindings, which the stored overrides are merged over. */
	default_bindings: readonly HotkeyBinding[];
	/** This window's label: changes announced with it as their origin are this window's own. */
	window_label: () => string;
}

export function show_save_failure(key: string, error: string): void {
	toast.error(`Could not save ${setting_label(key)}: ${error}`);
}

const HOTKEY_OVERRIDES_KEY = 'hotkey_overrides';

interface WriteCount {
	/** Global writes of the key this window has started, ever. */
	started: number;
	/** Those still running. */
	pending: number;
}

/** Registered in document windows and in the Settings window. */
export function register_settings_actions({
	registry,
	settings_store: store,
	settings_service: service,
	theme_service,
	hotkey_service,
	default_bindings,
	window_label
}: SettingsActionsInput): void {
	const queued_changes: SettingsChange[] = [];
	const write_counts = new Map<string, WriteCount>();
	// Keys whose shown value may differ from the stored one; re-read once none of their writes runs.
	const stale_keys = new Set<string>();

	const pending_writes = (key: string) => write_counts.get(key)?.pending ?? 0;

	const refresh_stale_keys = async (keys: readonly string[]) => {
		const due = keys.filter((key) => stale_keys.has(key) && pending_writes(key) === 0);
		if (due.length === 0) return;
		for (const key of due) stale_keys.delete(key);
		try {
			await reread_global_keys(due);
		} catch (failure) {
			for (const key of due) stale_keys.add(key);
			throw failure;
		}
	};

	/** A value typed here is never replaced by an older stored one while its write is under way. */
	const reread_global_keys = async (keys: readonly string[]) => {
		const started_before = new Map(keys.map((key) => [key, write_counts.get(key)?.started ?? 0]));
		const { values, stored_keys } = await service.read_global_entries(keys);
		store.mark_global_keys_chosen(Object.keys(values), stored_keys);
		const kept: Record<string, unknown> = {};
		for (const [key, value] of Object.entries(values)) {
			const count = write_counts.get(key);
			if (count !== undefined && (count.pending > 0 || count.started !== started_before.get(key))) {
				stale_keys.add(key);
				continue;
			}
			kept[key] = value;
		}
		store.patch_global(kept as Partial<GlobalSettings>);
		// A key skipped above whose write finished during the read is read again now.
		await refresh_stale_keys(Object.keys(values));
	};

	const reload_themes = async () => {
		const themes = await theme_service.load_themes();
		store.set_user_themes(themes.user_themes);
		store.set_active_theme_id(themes.active_theme_id);
	};

	const reload_hotkeys = async () => {
		const overrides = await hotkey_service.load_hotkey_overrides();
		store.set_hotkeys(overrides, hotkey_service.merge_config(default_bindings, overrides));
	};

	const apply_change = async (change: SettingsChange) => {
		if (change.scope === 'vault') {
			const vault_id = store.vault_id;
			if (vault_id === null || change.vault_id !== vault_id) return;
			const values = await service.read_vault(vault_id, change.keys);
			// The window may have moved to another vault during the read.
			if (store.vault_id === vault_id) store.patch_vault(values);
			return;
		}
		const work: Promise<void>[] = [];
		if (change.keys.some(is_global_setting_key)) work.push(reread_global_keys(change.keys));
		if (change.keys.some((key) => (THEME_SETTING_KEYS as readonly string[]).includes(key))) work.push(reload_themes());
		if (change.keys.includes(HOTKEY_OVERRIDES_KEY)) work.push(reload_hotkeys());
		await Promise.all(work);
	};

	const save_global_patch = async (patch: Partial<GlobalSettings>) => {
		store.patch_global(patch);
		const keys = Object.keys(patch);
		store.mark_global_keys_chosen([], keys);
		for (const key of keys) {
			const count = write_counts.get(key) ?? { started: 0, pending: 0 };
			count.started += 1;
			count.pending += 1;
			write_counts.set(key, count);
		}
		const result = await service.save_global(patch);
		for (const key of keys) (write_counts.get(key) as WriteCount).pending -= 1;
		if (result.status === 'success') {
			await refresh_stale_keys(keys);
			return;
		}
		// Show what is stored again, then say why.
		for (const key of keys) stale_keys.add(key);
		await refresh_stale_keys(keys);
		show_save_failure(keys[0] ?? '', result.error);
	};

	const save_vault_patch = async (patch: Partial<VaultSettings>) => {
		store.patch_vault(patch);
		const vault_id = store.vault_id;
		if (vault_id === null) return;
		const result = await service.save_vault(vault_id, patch);
		if (result.status === 'success') return;
		const keys = Object.keys(patch);
		const values = await service.read_vault(vault_id, keys);
		if (store.vault_id === vault_id) store.patch_vault(values);
		show_save_failure(keys[0] ?? '', result.error);
	};

	const reset_hotkeys = async () => {
		store.set_hotkeys([], hotkey_service.merge_config(default_bindings, []));
		const result = await hotkey_service.save_hotkey_overrides([]);
		if (result.status === 'success') return;
		await reload_hotkeys();
		toast.error(`Could not reset the hotkeys: ${result.error}`);
	};

	const reset_appearance = async (defaults: Partial<GlobalSettings>) => {
		store.patch_global(defaults);
		// The file holds the defaults from now on, as chosen values.
		store.mark_global_keys_chosen([], Object.keys(defaults));
		store.set_active_theme_id(DEFAULT_THEME_ID);
		// One command for the settings and the theme, outside the write counts.
		const result = await service.save_entries({ ...defaults, active_theme_id: DEFAULT_THEME_ID });
		if (result.status === 'success') return;
		await Promise.all([reread_global_keys(Object.keys(defaults)), reload_themes()]);
		toast.error(`Could not reset Appearance: ${result.error}`);
	};

	registry.register({
		id: ACTION_IDS.settings_load,
		label: 'Load Settings',
		execute: async () => {
			// Every change announced after the values are read then reaches this window.
			await service.wait_for_change_subscription();
			const [{ values: global, stored_keys }, themes, overrides] = await Promise.all([
				service.load_global_entries(),
				theme_service.load_themes(),
				hotkey_service.load_hotkey_overrides()
			]);
			store.set_global(themes.legacy_mode === null ? global : { ...global, appearance_mode: themes.legacy_mode });
			store.mark_global_keys_chosen(Object.keys(global), stored_keys);
			store.set_user_themes(themes.user_themes);
			store.set_active_theme_id(themes.active_theme_id);
			store.set_hotkeys(overrides, hotkey_service.merge_config(default_bindings, overrides));
			store.mark_loaded();
			for (const change of queued_changes.splice(0)) await apply_change(change);
		}
	});

	registry.register({
		id: ACTION_IDS.settings_apply_external_change,
		label: 'Apply Settings Change',
		execute: async (payload) => {
			const change = parse_settings_change(payload);
			if (change === null || change.origin === window_label()) return;
			if (!store.loaded) {
				queued_changes.push(change);
				return;
			}
			await apply_change(change);
		}
	});

	registry.register({
		id: ACTION_IDS.settings_preview,
		label: 'Preview Setting',
		execute: (payload) => {
			const parsed = parse_setting_patch(payload);
			if (parsed === null) return;
			if (parsed.scope === 'global') {
				store.patch_global(parsed.patch);
				// A value tried out is shown as it is, whatever the machine's default look.
				store.mark_global_keys_chosen([], Object.keys(parsed.patch));
			} else store.patch_vault(parsed.patch);
		}
	});

	registry.register({
		id: ACTION_IDS.settings_set,
		label: 'Change Setting',
		execute: async (payload) => {
			const parsed = parse_setting_patch(payload);
			if (parsed === null) return;
			if (parsed.scope === 'global') await save_global_patch(parsed.patch);
			else await save_vault_patch(parsed.patch);
		}
	});

	registry.register({
		id: ACTION_IDS.settings_reset_tab,
		label: 'Reset Settings Tab',
		execute: async (tab) => {
			if (!is_settings_tab(tab)) return;
			if (tab === 'hotkeys') {
				await reset_hotkeys();
				return;
			}
			const defaults = tab_defaults(tab);
			if (Object.keys(defaults.vault).length > 0) await save_vault_patch(defaults.vault);
			if (tab === 'appearance') await reset_appearance(defaults.global);
			else await save_global_patch(defaults.global);
		}
	});
}

export interface SettingsOpenActionsInput {
	registry: ActionRegistry;
	settings_store: AppSettingsStore;
	workspace: Pick<WorkspaceService, 'open_settings_window'>;
}

/** Document windows only: the Settings window has its own way to open a tab. */
export function register_settings_open_actions({
	registry,
	settings_store,
	workspace
}: SettingsOpenActionsInput): void {
	registry.register({
		id: ACTION_IDS.settings_open,
		label: 'Open Settings',
		execute: async (payload) => {
			const { tab, entry_id } = parse_settings_open_request(payload);
			const result = await workspace.open_settings_window(tab, entry_id);
			if (result.status === 'failed') toast.error(`Could not open Settings: ${result.error}`);
		}
	});
	registry.register({
		id: ACTION_IDS.settings_toggle_non_markdown_folders,
		label: 'Toggle Folders Without Markdown',
		execute: () =>
			registry.execute(ACTION_IDS.settings_set, {
				key: 'show_non_markdown_folders',
				value: !settings_store.vault.show_non_markdown_folders
			})
	});
}
