import type { HotkeyBinding } from '../../hotkeys';
import {
	group_settings_results,
	search_settings_catalogue,
	type SettingsResultGroup,
	type SettingsSearchResult
} from '../settings_catalogue';

/** The grouped results as the window shows them. */
export function grouped_search_results(query: string, bindings: readonly HotkeyBinding[]): SettingsResultGroup[] {
	return group_settings_results(search_settings_catalogue(query, bindings));
}

/** The results in the order they are shown, which the flat index counts. */
export function flat_search_results(query: string, bindings: readonly HotkeyBinding[]): SettingsSearchResult[] {
	return grouped_search_results(query, bindings).flatMap((group) => group.results);
}
