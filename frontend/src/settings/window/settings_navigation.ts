import { find_settings_entry, is_settings_tab, type SettingsTabId } from '../settings_catalogue';

/** Where `settings.open` asks to go; anything but a text counts as absent. */
export interface SettingsOpenRequest {
	tab: string | null;
	entry_id: string | null;
}

const text_or_null = (value: unknown) => (typeof value === 'string' ? value : null);

/** A text is the tab; an object gives `tab` and `entry_id`. */
export function parse_settings_open_request(payload: unknown): SettingsOpenRequest {
	if (typeof payload === 'string') return { tab: payload, entry_id: null };
	if (typeof payload === 'object' && payload !== null) {
		const record = payload as Record<string, unknown>;
		return { tab: text_or_null(record.tab), entry_id: text_or_null(record.entry_id) };
	}
	return { tab: null, entry_id: null };
}

/** The tab to show: a known setting's own tab wins over the one asked for; null keeps the tab. */
export function navigation_tab(tab: string | null, entry_id: string | null): SettingsTabId | null {
	const entry = entry_id === null ? undefined : find_settings_entry(entry_id);
	if (entry !== undefined) return entry.tab;
	return is_settings_tab(tab) ? tab : null;
}
