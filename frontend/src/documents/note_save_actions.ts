// Saving the open document, and "Save File As" with the dialog, for a draft or on request.
import { toast } from 'svelte-sonner';
import {
	absolute_base_name,
	is_absolute_path,
	is_draft_path,
	last_segment,
	note_parent_path,
	relative_to_root,
	trim_trailing_separators
} from '$shared/paths';
import { with_system_dialog } from '$shared/system_dialog';
import { ACTION_IDS } from '../core/action_ids';
import { reveal_toast_options } from '../core/toasts';
import { closed_tab_close_confirm } from '../core/ui_dialogs';
import { ensure_markdown_extension, note_requires_save } from './document_naming';
import type { NoteActionsInput } from './note_actions_input';
import type { NoteServiceVault } from './note_service';

type SaveSource = 'manual' | 'tab_close';

function save_source(value: unknown): SaveSource {
	if (typeof value === 'object' && value !== null && (value as { source?: unknown }).source === 'tab_close') {
		return 'tab_close';
	}
	return 'manual';
}

/** Where a save-as target ends up as a tab path: vault-relative inside the vault. */
function tab_path_for_target(vault: NoteServiceVault | null, target: string): string {
	const path = ensure_markdown_extension(target);
	return (vault === null ? null : relative_to_root(vault.path, path)) ?? path;
}

export function register_note_save_actions(input: NoteActionsInput): void {
	const { registry, ui, vault_store, editor_store, tab_store, note_service } = input;
	const has_vault = () => vault_store.vault !== null;

	/**
	 * A save-as target that another tab shows: a clean tab gives way, one with unsaved edits stops
	 * the save so that neither set of edits is lost.
	 */
	const make_room_for = (target_tab_path: string, previous: string): boolean => {
		const other = tab_store.tabs.find((tab) => tab.note_path === target_tab_path && tab.note_path !== previous);
		if (other === undefined) return true;
		if (other.is_dirty) {
			toast.error(`${other.title} is open with unsaved changes. Save or close that tab first.`);
			return false;
		}
		tab_store.close_tab(other.id);
		return true;
	};

	const after_save_as = (previous: string, saved: string, source: SaveSource) => {
		const active = tab_store.active_tab;
		if (active !== null) tab_store.update_tab_path(active.id, saved);
		const open = editor_store.open_note;
		if (open !== null && open.meta.path === saved) {
			tab_store.reconcile_saved_note(open);
			// Text typed while the copy was written is not in it.
			if (note_requires_save(open)) tab_store.set_dirty(saved, true);
		}
		if (!is_absolute_path(saved)) input.reload_folder(note_parent_path(saved));
		const confirm = ui.tab_close_confirm;
		if (confirm.tab_id === previous || confirm.pending_dirty_tab_ids.includes(previous)) {
			ui.tab_close_confirm = {
				...confirm,
				tab_id: confirm.tab_id === previous ? saved : confirm.tab_id,
				pending_dirty_tab_ids: confirm.pending_dirty_tab_ids.map((id) => (id === previous ? saved : id))
			};
		}
		void input.recent_files.record_visit({ note_path: saved, title: open?.meta.title ?? '' });
		if (source === 'tab_close') void registry.execute(ACTION_IDS.tab_confirm_close_save);
	};

	const save_as_flow = async (source: SaveSource) => {
		const open = editor_store.open_note;
		if (open === null) return;
		note_service.reset_save_operation();
		const chosen = await with_system_dialog(ui, () => note_service.choose_note_path_to_save());
		if (chosen === null) {
			if (source === 'tab_close') ui.tab_close_confirm = closed_tab_close_confirm();
			return;
		}
		const previous = open.meta.path;
		if (!make_room_for(tab_path_for_target(vault_store.vault, chosen), previous)) return;
		const result = await note_service.save_note_as(chosen, true);
		if (result.status === 'failed') {
			toast.error(result.error);
		} else if (result.status === 'conflict') {
			toast.error(`${absolute_base_name(chosen)} already exists. Save again with the full file name to replace it.`);
		} else if (result.status === 'saved') {
			after_save_as(previous, result.saved_path, source);
			const name = last_segment(result.saved_path);
			const shown = is_absolute_path(result.saved_path)
				? result.saved_path
				: `${trim_trailing_separators(vault_store.vault?.path ?? '')}/${result.saved_path}`;
			toast.success(`Saved ${name}`, reveal_toast_options(registry, shown));
		}
	};

	registry.register({
		id: ACTION_IDS.note_request_save,
		label: 'Save Note',
		shortcut: 'CmdOrCtrl+S',
		when: () => {
			const open = editor_store.open_note;
			if (open === null) return false;
			return is_draft_path(open.meta.path) || is_absolute_path(open.meta.path) || has_vault();
		},
		execute: async (value) => {
			const open = editor_store.open_note;
			if (open === null) return;
			if (is_draft_path(open.meta.path)) {
				await save_as_flow(save_source(value));
				return;
			}
			// The tab follows the open note's dirty flag. A refused write is marked at once, so the
			// user gets the choice instead of a save that silently did nothing.
			const result = await note_service.save_note();
			if (result.status === 'failed') toast.error(result.error);
			else if (result.status === 'conflict') tab_store.mark_conflict(open.meta.path);
		}
	});

	registry.register({
		id: ACTION_IDS.note_save_as,
		label: 'Save File As',
		shortcut: 'CmdOrCtrl+Shift+S',
		when: () => editor_store.open_note !== null,
		execute: () => save_as_flow('manual')
	});
}
