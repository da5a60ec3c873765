// Deleting and renaming a vault note through their dialogs, keeping the tabs, the tree and the
// recent files in step.
import { toast } from 'svelte-sonner';
import { ensure_md_extension, note_parent_path, note_title } from '$shared/paths';
import { ACTION_IDS } from '../core/action_ids';
import { closed_delete_note_dialog, closed_rename_note_dialog } from '../core/ui_dialogs';
import { is_note_meta, type NoteActionsInput } from './note_actions_input';

/** The file name as typed, without ".md"; a name that already ends in ".md" keeps one. */
export function rename_target(note_path: string, name: string): string {
	const file = ensure_md_extension(name);
	const folder = note_parent_path(note_path);
	return folder === '' ? file : `${folder}/${file}`;
}

export function register_note_delete_actions(input: NoteActionsInput): void {
	const { registry, ui, tab_store, note_service } = input;

	registry.register({
		id: ACTION_IDS.note_request_delete,
		label: 'Request Delete Note',
		execute: (value) => {
			if (!is_note_meta(value)) return;
			note_service.reset_delete_operation();
			ui.delete_note_dialog = { open: true, note: value };
		}
	});

	registry.register({
		id: ACTION_IDS.note_confirm_delete,
		label: 'Confirm Delete Note',
		execute: async () => {
			const note = ui.delete_note_dialog.note;
			if (note === null) return;
			// The tab goes only once the file is gone: a failed delete keeps it with its edits.
			const result = await note_service.delete_note(note);
			if (result.status !== 'deleted') return;
			const tab = tab_store.tabs.find((entry) => entry.note_path === note.path);
			if (tab !== undefined) tab_store.close_tab(tab.id);
			input.reload_folder(note_parent_path(note.path));
			void input.recent_files.forget(note.path);
			ui.delete_note_dialog = closed_delete_note_dialog();
			const active = tab_store.active_tab;
			if (active !== null) await note_service.open_note(active.note_path);
		}
	});

	registry.register({
		id: ACTION_IDS.note_cancel_delete,
		label: 'Cancel Delete Note',
		execute: () => {
			ui.delete_note_dialog = closed_delete_note_dialog();
			note_service.reset_delete_operation();
		}
	});
}

export function register_note_rename_actions(input: NoteActionsInput): void {
	const { registry, ui, tab_store, note_service } = input;

	registry.register({
		id: ACTION_IDS.note_request_rename,
		label: 'Request Rename Note',
		execute: (value) => {
			if (!is_note_meta(value)) return;
			note_service.reset_rename_operation();
			const name = note_title(value.path);
			ui.rename_note_dialog = { ...closed_rename_note_dialog(), open: true, note: value, new_name: name };
		}
	});

	registry.register({
		id: ACTION_IDS.note_update_rename_name,
		label: 'Update Rename Note Name',
		execute: (value) => {
			if (typeof value !== 'string') return;
			ui.rename_note_dialog = { ...ui.rename_note_dialog, new_name: value, show_overwrite_confirm: false };
		}
	});

	const rename = async (overwrite: boolean) => {
		const { note, new_name } = ui.rename_note_dialog;
		const name = new_name.trim();
		if (note === null || name === '') return;
		const target = rename_target(note.path, name);
		// A tab that shows the note being replaced gives way only when it holds nothing unsaved.
		const replaced = tab_store.tabs.find((tab) => tab.note_path === target && tab.note_path !== note.path);
		if (overwrite && replaced?.is_dirty) {
			toast.error(`${replaced.title} is open with unsaved changes. Save or close that tab first.`);
			return;
		}
		if (!overwrite) ui.rename_note_dialog = { ...ui.rename_note_dialog, is_checking_conflict: true };
		const result = await note_service.rename_note(note, target, overwrite);
		if (!overwrite) ui.rename_note_dialog = { ...ui.rename_note_dialog, is_checking_conflict: false };
		if (result.status === 'conflict') {
			ui.rename_note_dialog = { ...ui.rename_note_dialog, show_overwrite_confirm: true };
			return;
		}
		if (result.status !== 'renamed') return;
		if (replaced !== undefined) tab_store.close_tab(replaced.id);
		tab_store.update_tab_path(note.path, target);
		input.reload_folder(note_parent_path(note.path));
		if (note_parent_path(target) !== note_parent_path(note.path)) input.reload_folder(note_parent_path(target));
		void input.recent_files.rename(note.path, target);
		ui.rename_note_dialog = closed_rename_note_dialog();
	};

	registry.register({ id: ACTION_IDS.note_confirm_rename, label: 'Confirm Rename Note', execute: () => rename(false) });
	registry.register({
		id: ACTION_IDS.note_confirm_rename_overwrite,
		label: 'Confirm Rename Note Overwrite',
		execute: () => rename(true)
	});
	registry.register({ id: ACTION_IDS.note_retry_rename, label: 'Retry Rename Note', execute: () => rename(true) });
	registry.register({
		id: ACTION_IDS.note_cancel_rename,
		label: 'Cancel Rename Note',
		execute: () => {
			ui.rename_note_dialog = closed_rename_note_dialog();
			note_service.reset_rename_operation();
		}
	});
}
