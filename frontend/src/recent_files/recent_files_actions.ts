import type { ActionRegistry } from '../core/action_registry';
import { ACTION_IDS } from '../core/action_ids';
import type { RecentFilesService } from './recent_files_service';

export interface RecentFilesActionsContext {
	registry: ActionRegistry;
	services: { recent_files: Pick<RecentFilesService, 'filter' | 'cancel_filter'> };
}

export function register_recent_files_actions({ registry, services }: RecentFilesActionsContext): void {
	const recent_files = services.recent_files;

	registry.register({
		id: ACTION_IDS.recent_files_open,
		label: 'Open Recent File',
		execute: async (path) => {
			if (typeof path !== 'string' || path === '') return;
			await registry.execute(ACTION_IDS.note_open_absolute, path);
		}
	});

	registry.register({
		id: ACTION_IDS.recent_files_filter,
		label: 'Filter Recent Files',
		execute: async (query) => {
			if (typeof query !== 'string' || query.trim() === '') {
				recent_files.cancel_filter();
				return;
			}
			await recent_files.filter(query);
		}
	});

	registry.register({
		id: ACTION_IDS.recent_files_clear_filter,
		label: 'Clear Recent Files Filter',
		execute: () => recent_files.cancel_filter()
	});
}
