import type { RootKind } from '../../workspace/workspace_port';
import { is_settings_tab, type SettingsTabId } from '../settings_catalogue';
import type { ColorFormat } from './colors/color_picker_model';

/** What the vault chooser needs of a registered vault. */
export interface SettingsVault {
	id: string;
	name: string;
	is_available: boolean;
	is_scratch?: boolean;
}

export type SettingsConfirmation =
	| { kind: 'reset_tab'; tab: SettingsTabId }
	| { kind: 'delete_theme'; theme_id: string; theme_name: string }
	| { kind: 'reset_hotkeys' };

/** The confirmation a caller asked for, or null when it is none of the three kinds. */
export function parse_confirmation(value: unknown): SettingsConfirmation | null {
	if (typeof value !== 'object' || value === null) return null;
	const record = value as Record<string, unknown>;
	if (record.kind === 'reset_tab') return is_settings_tab(record.tab) ? { kind: 'reset_tab', tab: record.tab } : null;
	if (record.kind === 'delete_theme') {
		if (typeof record.theme_id !== 'string') return null;
		const theme_name = typeof record.theme_name === 'string' ? record.theme_name : record.theme_id;
		return { kind: 'delete_theme', theme_id: record.theme_id, theme_name };
	}
	if (record.kind === 'reset_hotkeys') return { kind: 'reset_hotkeys' };
	return null;
}

/** The Settings window's own state: which tab, what is searched, what is flashed and confirmed. */
export class SettingsWindowStore {
	active_tab = $state<SettingsTabId>('appearance');
	query = $state('');
	selected_result = $state(0);
	highlight = $state<{ entry_id: string; serial: number } | null>(null);
	vaults = $state.raw<SettingsVault[]>([]);
	source_root_kind = $state<RootKind | null>(null);
	confirmation = $state.raw<SettingsConfirmation | null>(null);
	resolved_colors = $state.raw<Record<string, string | null>>({});
	palette = $state.raw<string[]>([]);
	color_format = $state<ColorFormat>('hex');
	accent_before = $state('');
	/** The preset and scheme of the first resolution, "preset:scheme"; not shown, so not reactive. */
	accent_session = '';

	#serial = 0;

	readonly searching = $derived(this.query.trim() !== '');

	select_tab(tab: SettingsTabId): void {
		this.active_tab = tab;
	}

	set_query(query: string): void {
		this.query = query;
		this.selected_result = 0;
	}

	set_selected_result(index: number): void {
		this.selected_result = index;
	}

	highlight_entry(entry_id: string): void {
		this.#serial += 1;
		this.highlight = { entry_id, serial: this.#serial };
	}

	set_vaults(vaults: SettingsVault[]): void {
		this.vaults = vaults;
	}

	set_source_root_kind(kind: RootKind | null): void {
		this.source_root_kind = kind;
	}

	request_confirmation(confirmation: SettingsConfirmation): void {
		this.confirmation = confirmation;
	}

	clear_confirmation(): void {
		this.confirmation = null;
	}

	set_color_format(format: ColorFormat): void {
		this.color_format = format;
	}

	set_resolved_colors(colors: Record<string, string | null>, palette: string[], session: string): void {
		this.resolved_colors = colors;
		this.palette = palette;
		if (session !== this.accent_session) {
			this.accent_session = session;
			this.accent_before = colors.accent_color ?? '';
		}
	}
}
