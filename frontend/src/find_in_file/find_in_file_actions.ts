import { ACTION_IDS } from '../core/action_ids';
import type { ActionRegistry } from '../core/action_registry';
import { closed_find_in_file } from '../core/ui_dialogs';
import type { UiStore } from '../core/ui_store.svelte';
import type { EditorStore } from '../editor/editor_store.svelte';
import type { SearchService } from '../search/search_service';
import type { SearchStore } from '../search/search_store.svelte';

export interface FindInFileActionsContext {
	registry: ActionRegistry;
	stores: { ui: Pick<UiStore, 'find_in_file'>; search: SearchStore; editor: Pick<EditorStore, 'open_note'> };
	services: { search: Pick<SearchService, 'search_within_file'> };
}

export function register_find_in_file_actions({ registry, stores, services }: FindInFileActionsContext): void {
	const { ui, search, editor } = stores;

	const count_matches = () => {
		const { query } = ui.find_in_file;
		search.set_in_file_matches(services.search.search_within_file(editor.open_note?.markdown ?? '', query));
	};

	// A query kept from before the bar closed is counted again, so the count matches the
	// highlights that come back with it.
	const open = () => {
		if (ui.find_in_file.open) return;
		ui.find_in_file = { ...ui.find_in_file, open: true, selected_match_index: 0 };
		count_matches();
	};

	const step = (by: 1 | -1) => {
		const count = search.in_file_matches.length;
		if (count === 0) return;
		const index = ui.find_in_file.selected_match_index;
		ui.find_in_file = { ...ui.find_in_file, selected_match_index: (index + by + count) % count };
	};

	registry.register({
		id: ACTION_IDS.find_in_file_toggle,
		label: 'Toggle Find in File',
		shortcut: 'CmdOrCtrl+F',
		execute: () => {
			if (!ui.find_in_file.open) return open();
			ui.find_in_file = { ...ui.find_in_file, open: false };
			search.clear_in_file_matches();
		}
	});

	registry.register({ id: ACTION_IDS.find_in_file_open, label: 'Open Find in File', execute: open });

	registry.register({
		id: ACTION_IDS.find_in_file_close,
		label: 'Close Find in File',
		execute: () => {
			ui.find_in_file = closed_find_in_file();
			search.clear_in_file_matches();
		}
	});

	registry.register({
		id: ACTION_IDS.find_in_file_set_query,
		label: 'Set Find in File Query',
		execute: (value) => {
			const query = typeof value === 'string' ? value : String(value ?? '');
			ui.find_in_file = { ...ui.find_in_file, query, selected_match_index: 0 };
			count_matches();
		}
	});

	registry.register({
		id: ACTION_IDS.find_in_file_next,
		label: 'Find Next',
		shortcut: 'CmdOrCtrl+G',
		execute: () => step(1)
	});

	registry.register({
		id: ACTION_IDS.find_in_file_prev,
		label: 'Find Previous',
		shortcut: 'Shift+CmdOrCtrl+G',
		execute: () => step(-1)
	});
}
