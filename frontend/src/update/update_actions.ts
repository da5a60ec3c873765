import { toast } from 'svelte-sonner';
import { ACTION_IDS } from '../core/action_ids';
import type { ActionRegistry } from '../core/action_registry';
import type { UiStore } from '../core/ui_store.svelte';
import type { UpdateService } from './update_service';

export interface UpdateActionsContext {
	registry: ActionRegistry;
	stores: { ui: UiStore };
	services: { update: UpdateService };
}

/** Checking for, installing and dismissing an update; the dialog shows `update_dialog`. */
export function register_update_actions({ registry, stores, services }: UpdateActionsContext): void {
	const ui = stores.ui;
	const update = services.update;

	registry.register({
		id: ACTION_IDS.update_check,
		label: 'Check for Updates',
		execute: async () => {
			const result = await update.check_for_update();
			if (result.status === 'failed') {
				toast.error(`Could not check for updates: ${result.error}`);
				return;
			}
			if (result.status === 'up_to_date') {
				toast.success('Fennowick is up to date');
				return;
			}
			// A running install keeps its state: resetting it would let a second install start while
			// the first one's progress still arrives.
			if (ui.update_dialog.is_installing) return;
			ui.update_dialog = {
				open: true,
				version: result.update.version,
				notes: result.update.notes,
				is_installing: false,
				downloaded_bytes: 0,
				total_bytes: null,
				error: null
			};
		}
	});

	registry.register({
		id: ACTION_IDS.update_install,
		label: 'Install Update',
		execute: async () => {
			if (ui.update_dialog.is_installing) return;
			ui.update_dialog = {
				...ui.update_dialog,
				is_installing: true,
				error: null,
				downloaded_bytes: 0,
				total_bytes: null
			};
			const result = await update.install_update(({ downloaded_bytes, total_bytes }) => {
				ui.update_dialog = { ...ui.update_dialog, downloaded_bytes, total_bytes };
			});
			if (result.status === 'failed') {
				ui.update_dialog = { ...ui.update_dialog, is_installing: false, error: result.error };
				return;
			}
			// A failed restart is only logged; the dialog stays on "Installing".
			// Once windows keep sessions, every document window saves its session before this exits.
			await update.relaunch();
		}
	});

	registry.register({
		id: ACTION_IDS.update_dismiss,
		label: 'Dismiss Update',
		execute: () => {
			if (ui.update_dialog.is_installing) return;
			ui.reset_update_dialog();
		}
	});
}
