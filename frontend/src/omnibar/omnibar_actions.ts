import { create_logger } from '$shared/logger';
import { ACTION_IDS } from '../core/action_ids';
import type { ActionRegistry } from '../core/action_registry';
import type { OmnibarMode } from '../core/ui_dialogs';
import type { UiStore } from '../core/ui_store.svelte';
import type { RecentFilesService } from '../recent_files/recent_files_service';
import { PALETTE_COMMAND_ACTIONS, RECENT_COMMANDS_LIMIT } from '../search/palette_commands';
import type { SearchService } from '../search/search_service';
import type { SearchStore } from '../search/search_store.svelte';
import type { PaletteItem } from './omnibar_types';

const log = create_logger('omnibar_actions');

export interface OmnibarActionsContext {
	registry: ActionRegistry;
	stores: { ui: UiStore; search: SearchStore };
	services: {
		search: Pick<SearchService, 'cancel_file_search' | 'search_omnibar'>;
		recent_files: Pick<RecentFilesService, 'cancel_search'>;
	};
}

function is_palette_item(value: unknown): value is PaletteItem {
	if (typeof value !== 'object' || value === null) return false;
	const kind = (value as { kind?: unknown }).kind;
	return kind === 'command' || kind === 'setting' || kind === 'file' || kind === 'recent_file';
}

export function register_omnibar_actions({ registry, stores, services }: OmnibarActionsContext): void {
	const { ui, search } = stores;

	const reset_search = () => {
		search.clear_omnibar();
		services.search.cancel_file_search();
		services.recent_files.cancel_search();
	};

	const open_omnibar = (mode: OmnibarMode, query = '') => {
		ui.omnibar = { open: true, query, selected_index: 0, mode };
		reset_search();
	};

	const close_omnibar = () => {
		ui.omnibar = { ...ui.omnibar, open: false, query: '', selected_index: 0 };
		reset_search();
	};

	const is_open_in = (mode: OmnibarMode) => ui.omnibar.open && ui.omnibar.mode === mode;

	// The chosen row's own action reports what goes wrong in it; this only keeps a missing action
	// from passing unnoticed.
	const run = async (action_id: string, ...args: unknown[]) => {
		try {
			await registry.execute(action_id, ...args);
		} catch (error) {
			log.error('Running the chosen palette item failed', { action_id, error });
		}
	};

	const confirm_omnibar_item = async (item: PaletteItem) => {
		close_omnibar();
		switch (item.kind) {
			case 'recent_file':
				await run(ACTION_IDS.recent_files_open, item.entry.path);
				return;
			case 'file':
				await run(ACTION_IDS.note_open, { note_path: item.hit.path, cleanup_if_missing: true });
				return;
			case 'command': {
				ui.add_recent_command(item.command.id, RECENT_COMMANDS_LIMIT);
				const action = PALETTE_COMMAND_ACTIONS[item.command.id];
				if (action !== undefined) await run(action.action_id, ...action.args);
				return;
			}
			case 'setting':
				await run(ACTION_IDS.settings_open, { tab: item.setting.tab, entry_id: item.setting.id });
				return;
		}
	};

	registry.register({
		id: ACTION_IDS.omnibar_toggle,
		label: 'Toggle Command Palette',
		execute: () => (is_open_in('command') ? close_omnibar() : open_omnibar('command'))
	});

	registry.register({
		id: ACTION_IDS.omnibar_open,
		label: 'Search Files',
		execute: () => {
			if (!is_open_in('file')) open_omnibar('file');
		}
	});

	registry.register({
		id: ACTION_IDS.omnibar_open_recent,
		label: 'Search Recent Files',
		execute: (query) => {
			if (!is_open_in('recent')) open_omnibar('recent', typeof query === 'string' ? query : '');
		}
	});

	registry.register({ id: ACTION_IDS.omnibar_close, label: 'Close Omnibar', execute: close_omnibar });

	registry.register({
		id: ACTION_IDS.omnibar_set_query,
		label: 'Set Omnibar Query',
		execute: (value) => {
			const query = typeof value === 'string' ? value : String(value ?? '');
			ui.omnibar = { ...ui.omnibar, query, selected_index: 0 };
			if (ui.omnibar.mode !== 'command') return;
			if (query.trim() === '') search.clear_omnibar();
			else search.set_omnibar_items(services.search.search_omnibar(query));
		}
	});

	registry.register({
		id: ACTION_IDS.omnibar_set_selected_index,
		label: 'Set Omnibar Selected Index',
		execute: (index) => {
			const selected_index = Number(index);
			if (!Number.isInteger(selected_index) || selected_index < 0) return;
			ui.omnibar = { ...ui.omnibar, selected_index };
		}
	});

	registry.register({
		id: ACTION_IDS.omnibar_confirm_item,
		label: 'Confirm Omnibar Item',
		execute: async (item) => {
			if (is_palette_item(item)) await confirm_omnibar_item(item);
		}
	});
}
