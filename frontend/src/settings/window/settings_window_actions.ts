import { toast } from 'svelte-sonner';
import { ACTION_IDS } from '../../core/action_ids';
import type { ActionRegistry } from '../../core/action_registry';
import type { HotkeyBinding } from '../../hotkeys';
import { THEME_COLOR_FIELDS, type ColorScheme, type Theme } from '../../theme/theme_model';
import type { ThemeService } from '../../theme/theme_service';
import type { SettingsTarget } from '../../workspace/workspace_port';
import type { WorkspaceService } from '../../workspace/workspace_service';
import { VAULT_SETTING_DEFAULTS, type VaultSettings } from '../settings_schema';
import type { SettingsService } from '../settings_service';
import { hotkey_entry_id, is_settings_tab } from '../settings_catalogue';
import type { AppSettingsStore } from '../settings_store.svelte';
import { navigation_tab, parse_settings_open_request } from './settings_navigation';
import { flat_search_results } from './settings_search';
import { is_color_format } from './colors/color_picker_model';
import { parse_confirmation, type SettingsVault, type SettingsWindowStore } from './settings_window_store.svelte';

export interface SettingsWindowActionsInput {
	registry: ActionRegistry;
	settings_store: AppSettingsStore;
	window_store: SettingsWindowStore;
	settings_service: Pick<SettingsService<SettingsVault>, 'list_vaults' | 'load_vault'>;
	theme_service: Pick<ThemeService, 'resolve_colors' | 'read_palette'>;
	workspace: Pick<WorkspaceService, 'take_settings_target' | 'show_window' | 'destroy_window'>;
	clipboard: { copy_text(text: string): Promise<void> };
}

const is_theme = (value: unknown): value is Theme =>
	typeof value === 'object' && value !== null && 'preset_id' in value && 'light' in value && 'dark' in value;
const is_scheme = (value: unknown): value is ColorScheme => value === 'light' || value === 'dark';

export function register_settings_window_actions({
	registry,
	settings_store,
	window_store: store,
	settings_service,
	theme_service,
	workspace,
	clipboard
}: SettingsWindowActionsInput): void {
	let vault_selection = 0;

	const navigate = (tab: string | null, entry_id: string | null) => {
		const chosen = navigation_tab(tab, entry_id);
		if (chosen !== null) store.select_tab(chosen);
		store.set_query('');
		if (entry_id !== null) store.highlight_entry(entry_id);
	};

	// Only the last choice lands, however the loads finish.
	const select_vault = async (vault_id: string | null) => {
		vault_selection += 1;
		const selection = vault_selection;
		if (vault_id === null) {
			settings_store.set_vault(null, { ...VAULT_SETTING_DEFAULTS });
			return;
		}
		const values: VaultSettings = await settings_service.load_vault(vault_id);
		if (selection === vault_selection) settings_store.set_vault(vault_id, values);
	};

	const apply_target = async (target: SettingsTarget | null) => {
		if (target === null) return;
		navigate(target.tab, target.entry_id);
		store.set_source_root_kind(target.root_kind);
		await select_vault(target.root_kind === 'vault' ? target.vault_id : null);
	};

	const results = () => flat_search_results(store.query, settings_store.hotkeys_config.bindings);

	registry.register({
		id: ACTION_IDS.settings_window_mounted,
		label: 'Settings Window Mounted',
		execute: async () => {
			const [target, vaults] = await Promise.all([
				workspace.take_settings_target(),
				settings_service.list_vaults(),
				registry.execute(ACTION_IDS.settings_load)
			]);
			store.set_vaults(vaults);
			await apply_target(target);
			await workspace.show_window();
		}
	});

	registry.register({
		id: ACTION_IDS.settings_window_drain_target,
		label: 'Go to Settings Target',
		execute: async () => apply_target(await workspace.take_settings_target())
	});

	registry.register({
		id: ACTION_IDS.settings_open,
		label: 'Open Settings',
		execute: (payload) => {
			const { tab, entry_id } = parse_settings_open_request(payload);
			navigate(tab, entry_id);
		}
	});

	registry.register({
		id: ACTION_IDS.settings_window_select_tab,
		label: 'Select Settings Tab',
		execute: (tab) => {
			if (!is_settings_tab(tab)) return;
			store.select_tab(tab);
			store.set_query('');
		}
	});

	registry.register({
		id: ACTION_IDS.settings_window_set_query,
		label: 'Search Settings',
		execute: (text) => store.set_query(typeof text === 'string' ? text : '')
	});

	registry.register({
		id: ACTION_IDS.settings_window_move_selection,
		label: 'Move Search Selection',
		execute: (step) => {
			const count = results().length;
			if (count === 0 || typeof step !== 'number' || !Number.isFinite(step)) return;
			store.set_selected_result(Math.min(count - 1, Math.max(0, store.selected_result + step)));
		}
	});

	registry.register({
		id: ACTION_IDS.settings_window_open_result,
		label: 'Open Search Result',
		execute: (index) => {
			const result = results()[typeof index === 'number' ? index : store.selected_result];
			if (result === undefined) return;
			if (result.kind === 'entry') navigate(result.entry.tab, result.entry.id);
			else navigate('hotkeys', hotkey_entry_id((result.binding as HotkeyBinding).action_id));
		}
	});

	registry.register({
		id: ACTION_IDS.settings_window_select_vault,
		label: 'Choose Vault',
		execute: (vault_id) => select_vault(typeof vault_id === 'string' ? vault_id : null)
	});

	registry.register({
		id: ACTION_IDS.settings_window_request_confirmation,
		label: 'Ask Before a Change',
		execute: (value) => {
			const confirmation = parse_confirmation(value);
			if (confirmation !== null) store.request_confirmation(confirmation);
		}
	});

	registry.register({
		id: ACTION_IDS.settings_window_cancel_confirmation,
		label: 'Cancel Change',
		execute: () => store.clear_confirmation()
	});

	registry.register({
		id: ACTION_IDS.settings_window_confirm,
		label: 'Confirm Change',
		execute: async () => {
			const confirmation = store.confirmation;
			store.clear_confirmation();
			if (confirmation === null) return;
			if (confirmation.kind === 'reset_tab') await registry.execute(ACTION_IDS.settings_reset_tab, confirmation.tab);
			else if (confirmation.kind === 'delete_theme')
				await registry.execute(ACTION_IDS.theme_delete, confirmation.theme_id);
			else await registry.execute(ACTION_IDS.hotkey_reset_all);
		}
	});

	registry.register({
		id: ACTION_IDS.settings_window_copy_text,
		label: 'Copy',
		execute: async (text) => {
			if (typeof text !== 'string' || text === '') return;
			try {
				await clipboard.copy_text(text);
				toast.success(`Copied ${text}`);
			} catch {
				toast.error('Could not copy to the clipboard');
			}
		}
	});

	registry.register({
		id: ACTION_IDS.settings_window_resolve_colors,
		label: 'Read Theme Colors',
		execute: (theme, scheme) => {
			if (!is_theme(theme) || !is_scheme(scheme)) return;
			const colors = theme_service.resolve_colors(theme, scheme, THEME_COLOR_FIELDS);
			store.set_resolved_colors(
				colors as Record<string, string | null>,
				theme_service.read_palette(theme, scheme),
				`${theme.preset_id}:${scheme}`
			);
		}
	});

	registry.register({
		id: ACTION_IDS.settings_window_set_color_format,
		label: 'Choose Color Format',
		execute: (format) => {
			if (is_color_format(format)) store.set_color_format(format);
		}
	});

	registry.register({
		id: ACTION_IDS.settings_window_close,
		label: 'Close Settings',
		execute: async () => {
			await workspace.destroy_window();
		}
	});
}
