import type { WindowTabs } from './app_types';

/** The tab store of a window without tabs: no tab, nothing stored, nothing awaiting a save. */
export const NO_TABS: WindowTabs = Object.freeze({
	active_tab: null,
	active_tab_id: null,
	get_snapshot: () => null,
	patch_snapshot: () => {},
	get_tabs_requiring_save: () => [],
	resolve_unsaved_tabs_label: () => null,
	get_cached_note: () => null
});
