import type { HotkeyOverride, HotkeysConfig } from '../hotkeys';
import {
	combine_themes,
	DEFAULT_THEME_ID,
	find_theme,
	resolve_effective_scheme,
	type ColorScheme,
	type Theme
} from '../theme/theme_model';
import {
	GLOBAL_SETTING_DEFAULTS,
	VAULT_SETTING_DEFAULTS,
	type GlobalSettings,
	type VaultSettings
} from './settings_schema';

/**
 * The settings one window shows. Always complete: callers pass coerced values, and the store
 * checks nothing. Every change replaces the field, so readers of a field see each change.
 */
export class AppSettingsStore {
	global = $state.raw<GlobalSettings>({ ...GLOBAL_SETTING_DEFAULTS });
	vault = $state.raw<VaultSettings>({ ...VAULT_SETTING_DEFAULTS });
	/** The vault whose settings `vault` holds. */
	vault_id = $state<string | null>(null);
	user_themes = $state.raw<Theme[]>([]);
	active_theme_id = $state(DEFAULT_THEME_ID as string);
	hotkey_overrides = $state.raw<HotkeyOverride[]>([]);
	hotkeys_config = $state.raw<HotkeysConfig>({ bindings: [] });
	system_scheme = $state<ColorScheme>('light');
	loaded = $state(false);
	/**
	 * Global keys the user has set: stored in the file, or changed in this window. A key not in
	 * it shows its default, which the page may adapt to the machine.
	 */
	chosen_global_keys = $state.raw<ReadonlySet<string>>(new Set());

	readonly all_themes = $derived(combine_themes(this.user_themes));
	readonly active_theme = $derived(find_theme(this.all_themes, this.active_theme_id));
	readonly appearance_mode = $derived(this.global.appearance_mode);
	readonly effective_scheme = $derived(resolve_effective_scheme(this.appearance_mode, this.system_scheme));

	set_global(values: GlobalSettings): void {
		this.global = { ...values };
	}

	patch_global(patch: Partial<GlobalSettings>): void {
		this.global = { ...this.global, ...patch };
	}

	/** Marks each key as chosen or not, leaving the other keys as they are. */
	mark_global_keys_chosen(keys: readonly string[], chosen: readonly string[]): void {
		const next = new Set(this.chosen_global_keys);
		for (const key of keys) next.delete(key);
		for (const key of chosen) next.add(key);
		if (next.size === this.chosen_global_keys.size && [...next].every((key) => this.chosen_global_keys.has(key)))
			return;
		this.chosen_global_keys = next;
	}

	set_vault(vault_id: string | null, values: VaultSettings): void {
		this.vault_id = vault_id;
		this.vault = { ...values };
	}

	patch_vault(patch: Partial<VaultSettings>): void {
		this.vault = { ...this.vault, ...patch };
	}

	set_user_themes(themes: Theme[]): void {
		this.user_themes = themes;
	}

	set_active_theme_id(id: string): void {
		this.active_theme_id = id;
	}

	set_hotkeys(overrides: HotkeyOverride[], config: HotkeysConfig): void {
		this.hotkey_overrides = overrides;
		this.hotkeys_config = config;
	}

	set_system_scheme(scheme: ColorScheme): void {
		this.system_scheme = scheme;
	}

	mark_loaded(): void {
		this.loaded = true;
	}
}
