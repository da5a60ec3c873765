import { ACTION_IDS } from '../core/action_ids';
import type { ModuleContext } from './app_types';

export function register_help_actions({ registry, stores }: ModuleContext<'ui'>): void {
	registry.register({
		id: ACTION_IDS.help_open,
		label: 'Open Help',
		execute: () => {
			stores.ui.help_dialog = { open: true };
		}
	});
	registry.register({
		id: ACTION_IDS.help_close,
		label: 'Close Help',
		execute: () => {
			stores.ui.help_dialog = { open: false };
		}
	});
}
