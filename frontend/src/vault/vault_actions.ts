import { toast } from 'svelte-sonner';
import { with_system_dialog } from '$shared/system_dialog';
import { ACTION_IDS } from '../core/action_ids';
import { closed_change_vault, type ChangeVaultState } from '../core/ui_dialogs';
import type { AppSettingsStore } from '../settings/settings_store.svelte';
import type { WorkspaceService } from '../workspace/workspace_service';
import { enter_opened_vault, type VaultWindowContext } from './enter_opened_vault';
import { save_unsaved_documents, type DocumentSaver, type TabsAwaitingSave } from './unsaved_documents';
import { is_vault_unavailable_error, type VaultService } from './vault_service';
import type { VaultOpenResult } from './vault_types';

/** A vault to show in the window that holds it, or in a new one. */
interface OtherWindowTarget {
	id: string | null;
	path: string;
}

interface FinishOptions {
	ensure_blank_draft?: boolean;
	attempted_vault_id?: string;
}

type Switch = () => Promise<void>;

/** What the vault actions use of the window; without a note service no document can be saved. */
export interface VaultActionsContext extends VaultWindowContext {
	stores: VaultWindowContext['stores'] & {
		settings: Pick<AppSettingsStore, 'set_vault' | 'global'>;
		tab: TabsAwaitingSave;
	};
	services: VaultWindowContext['services'] & {
		vault: VaultService;
		workspace: Pick<WorkspaceService, 'claim_root_window' | 'release_root_window' | 'open_vault_window'>;
		note?: DocumentSaver;
	};
}

/**
 * Changing, pinning and forgetting vaults. A window that already shows a root sends a chosen vault
 * to a window of its own; a window without one switches itself. Only the latest request may apply
 * its result.
 */
export function register_vault_actions(context: VaultActionsContext): void {
	const { registry, stores, services } = context;
	const ui = stores.ui;
	const vault_store = stores.vault;
	const vault_service = services.vault;

	let request_counter = 0;
	let pending_switch: Switch | null = null;

	const patch_change = (patch: Partial<ChangeVaultState>) => {
		ui.change_vault = { ...ui.change_vault, ...patch };
	};

	const begin_change_request = () => {
		request_counter += 1;
		patch_change({ is_loading: true, error: null });
		return request_counter;
	};

	const is_latest = (request: number) => request === request_counter;

	// The dashboard greets an opened vault unless the user turned that off.
	const shows_dashboard_on_open = () => stores.settings.global.show_vault_dashboard_on_open;

	async function finish_change_request(request: number, result: VaultOpenResult, options: FinishOptions = {}) {
		if (!is_latest(request)) return;
		const ensure_blank_draft = options.ensure_blank_draft ?? false;
		if (result.status === 'opened') {
			await enter_opened_vault(context, result.vault_settings, { ensure_blank_draft });
			if (shows_dashboard_on_open() && !ensure_blank_draft) await registry.execute(ACTION_IDS.ui_open_vault_dashboard);
		} else if (result.status === 'failed') {
			patch_change({ is_loading: false, error: result.error, unsaved_note_label: null });
			const id = options.attempted_vault_id;
			if (id !== undefined && is_vault_unavailable_error(result.error)) vault_store.set_vault_availability(id, false);
		}
		// A stale open changes nothing: whatever superseded it settles the change state.
	}

	// The root the window leaves keeps its tabs for the next time it opens.
	const save_session = async () => {
		await services.root_documents?.save_session();
	};

	const clear_unsaved_state = () => {
		pending_switch = null;
		patch_change({ confirm_discard_open: false, error: null, unsaved_note_label: null });
	};

	/** Runs the switch now, or after the user has answered about the unsaved documents. */
	async function run_after_unsaved_check(run_switch: Switch) {
		const tabs = stores.tab;
		if (tabs.get_tabs_requiring_save().length === 0) {
			await save_session();
			await run_switch();
			return;
		}
		pending_switch = run_switch;
		ui.change_vault = {
			open: false,
			confirm_discard_open: true,
			is_loading: false,
			error: null,
			unsaved_note_label: tabs.resolve_unsaved_tabs_label()
		};
	}

	const close_change = () => {
		pending_switch = null;
		ui.change_vault = closed_change_vault();
		vault_service.reset_change_operation();
	};

	/** True when the target was handed to the window service, whatever it answered. */
	async function open_in_other_window(target: OtherWindowTarget | null): Promise<boolean> {
		if (vault_store.vault === null || target === null) return false;
		const result = await services.workspace.open_vault_window(target.path);
		if (result.status === 'opened') {
			close_change();
			return true;
		}
		if (target.id !== null && is_vault_unavailable_error(result.error)) {
			vault_store.set_vault_availability(target.id, false);
		}
		toast.error(result.error);
		// The dialog stays open with its list, so the user can pick another.
		patch_change({ is_loading: false, unsaved_note_label: null });
		return true;
	}

	async function select_vault(id: string) {
		const listed = vault_store.recent_vaults.find((vault) => vault.id === id);
		if (await open_in_other_window(listed === undefined ? null : { id, path: listed.path })) return;
		await run_after_unsaved_check(async () => {
			const request = begin_change_request();
			const result = await vault_service.change_vault_by_id(id);
			await finish_change_request(request, result, { attempted_vault_id: id });
		});
	}

	registry.register({
		id: ACTION_IDS.vault_request_change,
		label: 'Request Change Vault',
		execute: () => patch_change({ open: true, error: null })
	});

	registry.register({
		id: ACTION_IDS.vault_close_change,
		label: 'Close Change Vault Dialog',
		execute: close_change
	});

	registry.register({
		id: ACTION_IDS.vault_choose,
		label: 'Choose Vault',
		execute: async () => {
			const request = begin_change_request();
			const choice = await with_system_dialog(ui, () => vault_service.choose_vault_path());
			if (!is_latest(request)) return;
			if (choice.status === 'cancelled') {
				patch_change({ is_loading: false, unsaved_note_label: null });
				vault_service.reset_change_operation();
				return;
			}
			if (choice.status === 'failed') {
				patch_change({ is_loading: false, error: choice.error, unsaved_note_label: null });
				return;
			}
			if (await open_in_other_window({ id: null, path: choice.path })) return;
			await run_after_unsaved_check(async () => {
				if (!is_latest(request)) return;
				const result = await vault_service.change_vault_by_path(choice.path);
				await finish_change_request(request, result);
			});
		}
	});

	registry.register({
		id: ACTION_IDS.vault_select,
		label: 'Select Vault',
		execute: async (id) => {
			if (typeof id === 'string' && id !== '') await select_vault(id);
		}
	});

	registry.register({
		id: ACTION_IDS.vault_select_pinned_slot,
		label: 'Select Pinned Vault Slot',
		execute: async (slot) => {
			if (typeof slot !== 'number' || !Number.isInteger(slot) || slot < 0) return;
			const id = vault_store.get_pinned_vault_id_by_slot(slot);
			if (id !== null) await select_vault(id);
		}
	});

	registry.register({
		id: ACTION_IDS.vault_confirm_save_change,
		label: 'Confirm Save and Change Vault',
		execute: async () => {
			// Kept until the documents are saved, so a failed save can still be retried or discarded.
			const run_switch = pending_switch;
			if (run_switch === null) {
				clear_unsaved_state();
				return;
			}
			patch_change({ is_loading: true, error: null });
			const failure = await save_unsaved_documents(stores.tab, services.note);
			if (failure !== null) {
				patch_change({ is_loading: false, confirm_discard_open: true, error: failure });
				return;
			}
			clear_unsaved_state();
			await save_session();
			await run_switch();
		}
	});

	registry.register({
		id: ACTION_IDS.vault_confirm_discard_change,
		label: 'Confirm Discard and Change Vault',
		execute: async () => {
			const run_switch = pending_switch;
			clear_unsaved_state();
			if (run_switch === null) return;
			// The session is written with the edits already dropped, so they never come back with it.
			for (const tab of stores.tab.get_tabs_requiring_save()) stores.tab.set_dirty(tab.id, false);
			await save_session();
			await run_switch();
		}
	});

	registry.register({
		id: ACTION_IDS.vault_cancel_discard_change,
		label: 'Cancel Discard and Change Vault',
		execute: () => {
			clear_unsaved_state();
			patch_change({ open: true, is_loading: false, error: null, unsaved_note_label: null });
		}
	});

	registry.register({
		id: ACTION_IDS.vault_new_scratch_file,
		label: 'New Scratch File',
		execute: () =>
			run_after_unsaved_check(async () => {
				const request = begin_change_request();
				const result = await vault_service.open_scratch_vault();
				await finish_change_request(request, result, { ensure_blank_draft: true });
			})
	});

	registry.register({
		id: ACTION_IDS.vault_remove_from_registry,
		label: 'Remove Vault From Registry',
		execute: async (id) => {
			if (typeof id !== 'string') return;
			const result = await vault_service.remove_vault_from_registry(id);
			if (result.status === 'failed') toast.error(result.error);
		}
	});

	registry.register({
		id: ACTION_IDS.vault_toggle_pin,
		label: 'Toggle Vault Pin',
		execute: async (id) => {
			if (typeof id !== 'string') return;
			const result = await vault_service.toggle_vault_pin(id);
			if (result.status === 'failed') toast.error(result.error);
		}
	});
}
