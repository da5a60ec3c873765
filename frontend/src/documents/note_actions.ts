// The user's operations on documents: create, open (tree, wiki link, path, the open dialog), save
// and save-as, rename and delete with their dialogs, copying and starring. Each keeps the tabs,
// the file tree and the recent files in step with what the note service did.
import { toast } from 'svelte-sonner';
import {
	absolute_base_name,
	ensure_md_extension,
	is_absolute_path,
	is_draft_path,
	note_parent_path,
	note_title,
	relative_to_root,
	trim_trailing_separators
} from '$shared/paths';
import { with_system_dialog } from '$shared/system_dialog';
import type { ActionRegistry } from '../core/action_registry';
import { ACTION_IDS } from '../core/action_ids';
import type { NoteMeta } from '../core/note_records';
import { reveal_toast_options } from '../core/toasts';
import {
	closed_delete_note_dialog,
	closed_rename_note_dialog,
	closed_tab_close_confirm,
	type DeleteNoteDialog,
	type RenameNoteDialog,
	type TabCloseConfirm
} from '../core/ui_dialogs';
import type { EditorStore } from '../editor/editor_store.svelte';
import type { OpenNote } from '../editor/editor_types';
import { ensure_markdown_extension, note_requires_save } from './document_naming';
import type { NoteService, NoteServiceVault, OpenResult } from './note_service';

export const DOCUMENT_GONE_MESSAGE = 'Document no longer exists';
export const LINK_OUTSIDE_VAULT_MESSAGE = 'Cannot link outside the vault';

/** One tab as the note actions read it. */
export interface NoteActionTab {
	readonly id: string;
	readonly note_path: string;
	readonly title: string;
	readonly is_dirty: boolean;
}

/** What the note actions use of the tab store. */
export interface NoteActionTabs {
	readonly tabs: readonly NoteActionTab[];
	readonly active_tab: NoteActionTab | null;
	find_tab_by_path(path: string): NoteActionTab | null;
	open_tab(path: string, title: string): NoteActionTab;
	activate_tab(id: string): void;
	close_tab(id: string): string | null;
	update_tab_path(old_path: string, new_path: string): void;
	reconcile_saved_note(note: OpenNote): void;
	set_cached_note(id: string, note: OpenNote): void;
	set_dirty(id: string, is_dirty: boolean): void;
	mark_conflict(path: string): void;
}

export interface NoteActionsUi {
	delete_note_dialog: DeleteNoteDialog;
	rename_note_dialog: RenameNoteDialog;
	tab_close_confirm: TabCloseConfirm;
	set_selected_folder_path(path: string): void;
	set_system_dialog_open(open: boolean): void;
}

export interface NoteActionsInput {
	registry: ActionRegistry;
	ui: NoteActionsUi;
	vault_store: { readonly vault: NoteServiceVault | null };
	editor_store: EditorStore;
	tab_store: NoteActionTabs;
	note_service: NoteService;
	recent_files: {
		forget(path: string): Promise<void>;
		rename(from: string, to: string): Promise<void>;
		record_visit(visit: { note_path: string; title: string }): Promise<boolean>;
	};
	workspace: {
		open_paths(paths: string[]): Promise<{ status: 'opened' } | { status: 'failed'; error: string }>;
		resolve_file(
			path: string
		): Promise<
			{ status: 'resolved'; file: { root_id: string; note_path: string } } | { status: 'failed'; error: string }
		>;
	};
	clipboard: { copy_open_note_markdown(): Promise<void> };
	notes: { toggle_star_path(path: string): void };
	/** Reloads one folder of the file tree ("" is the vault root). */
	reload_folder: (folder_path: string) => void;
	/** Keeps the tab being left (view state, content, a save on leaving) before another is shown. */
	settle_active_tab: () => Promise<void>;
}

type SaveSource = 'manual' | 'tab_close';

function save_source(value: unknown): SaveSource {
	if (typeof value === 'object' && value !== null && (value as { source?: unknown }).source === 'tab_close') {
		return 'tab_close';
	}
	return 'manual';
}

function open_argument(value: unknown): { note_path: string; cleanup_if_missing: boolean } | null {
	if (typeof value === 'string') return { note_path: value, cleanup_if_missing: false };
	if (typeof value !== 'object' || value === null) return null;
	const { note_path, cleanup_if_missing } = value as { note_path?: unknown; cleanup_if_missing?: unknown };
	return typeof note_path === 'string' ? { note_path, cleanup_if_missing: cleanup_if_missing === true } : null;
}

function is_note_meta(value: unknown): value is NoteMeta {
	return typeof value === 'object' && value !== null && typeof (value as NoteMeta).path === 'string';
}

/** A tab's title for a path: the file name without ".md". */
export function tab_title_of(path: string): string {
	return is_absolute_path(path) ? note_title(absolute_base_name(path)) : note_title(path);
}

/** The file name as typed, without ".md"; a name that already ends in ".md" keeps one. */
export function rename_target(note_path: string, name: string): string {
	const file = ensure_md_extension(name);
	const folder = note_parent_path(note_path);
	return folder === '' ? file : `${folder}/${file}`;
}

/** Where a save-as target ends up as a tab path: vault-relative inside the vault. */
function tab_path_for_target(vault: NoteServiceVault | null, target: string): string {
	const path = ensure_markdown_extension(target);
	return (vault === null ? null : relative_to_root(vault.path, path)) ?? path;
}

export function register_note_actions(input: NoteActionsInput): void {
	const { registry, ui, vault_store, editor_store, tab_store, note_service } = input;
	const has_vault = () => vault_store.vault !== null;

	const open_in_tab = async (path: string, cleanup_if_missing: boolean): Promise<OpenResult> => {
		const existing = tab_store.find_tab_by_path(path);
		if (existing !== null) {
			if (tab_store.active_tab?.id !== existing.id) {
				await input.settle_active_tab();
				tab_store.activate_tab(existing.id);
			}
		} else {
			await input.settle_active_tab();
		}
		const result = await note_service.open_note(path, false, { cleanup_if_missing });
		if (result.status === 'opened') {
			if (existing === null) {
				const opened_path = editor_store.open_note?.meta.path ?? path;
				const tab = tab_store.open_tab(opened_path, tab_title_of(opened_path));
				const open = editor_store.open_note;
				if (open !== null) tab_store.set_cached_note(tab.id, open);
			}
			if (result.selected_folder_path !== null) ui.set_selected_folder_path(result.selected_folder_path);
		} else if (result.status === 'not_found') {
			void input.recent_files.forget(path);
			toast.error(DOCUMENT_GONE_MESSAGE);
		}
		return result;
	};

	registry.register({
		id: ACTION_IDS.note_create,
		label: 'Create Note',
		when: has_vault,
		execute: async () => {
			await input.settle_active_tab();
			note_service.create_new_note(tab_store.tabs.map((tab) => tab.title));
			const draft = editor_store.open_note;
			if (draft === null) return;
			const tab = tab_store.open_tab(draft.meta.path, draft.meta.title || 'Untitled');
			tab_store.set_cached_note(tab.id, draft);
		}
	});

	registry.register({
		id: ACTION_IDS.note_open,
		label: 'Open Note',
		when: has_vault,
		execute: async (value) => {
			const argument = open_argument(value);
			if (argument !== null) await open_in_tab(argument.note_path, argument.cleanup_if_missing);
		}
	});

	registry.register({
		id: ACTION_IDS.note_open_wiki_link,
		label: 'Open Wiki Link',
		when: has_vault,
		execute: async (value) => {
			if (typeof value !== 'object' || value === null) return;
			const { raw_path, base_note_path } = value as { raw_path?: unknown; base_note_path?: unknown };
			if (typeof raw_path !== 'string' || typeof base_note_path !== 'string') return;
			const target = await note_service.resolve_wiki_link(base_note_path, raw_path);
			if (target === null) {
				toast.error(LINK_OUTSIDE_VAULT_MESSAGE);
				return;
			}
			await input.settle_active_tab();
			const result = await note_service.open_wiki_link(target);
			if (result.status === 'failed') {
				toast.error(result.error);
				return;
			}
			if (result.status !== 'opened') return;
			const open = editor_store.open_note;
			const path = open?.meta.path ?? target;
			const tab = tab_store.open_tab(path, tab_title_of(path));
			if (result.selected_folder_path !== null) {
				ui.set_selected_folder_path(result.selected_folder_path);
				input.reload_folder(result.selected_folder_path);
			}
			if (open !== null) tab_store.set_cached_note(tab.id, open);
		}
	});

	registry.register({
		id: ACTION_IDS.note_copy_markdown,
		label: 'Copy Markdown',
		execute: () => input.clipboard.copy_open_note_markdown()
	});

	registry.register({
		id: ACTION_IDS.note_toggle_star,
		label: 'Toggle Star',
		execute: (value) => {
			const path = typeof value === 'string' ? value : (value as { path?: unknown } | null)?.path;
			if (typeof path === 'string' && !is_absolute_path(path)) input.notes.toggle_star_path(path);
		}
	});

	// Saving.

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
			const name = result.saved_path.slice(result.saved_path.lastIndexOf('/') + 1);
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

	// Opening by path.

	registry.register({
		id: ACTION_IDS.note_open_absolute,
		label: 'Open File by Path',
		execute: async (value) => {
			if (typeof value !== 'string') return;
			const path = value.trim();
			if (path === '') return;
			const vault = vault_store.vault;
			if (vault === null) {
				await registry.execute(ACTION_IDS.app_mount_file_root, path);
				return;
			}
			// The back end decides membership on the file's canonical path, links resolved.
			const resolved = await input.workspace.resolve_file(path);
			if (resolved.status === 'resolved' && resolved.file.root_id === vault.id) {
				await registry.execute(ACTION_IDS.note_open, { note_path: resolved.file.note_path, cleanup_if_missing: true });
				return;
			}
			const handed = await input.workspace.open_paths([path]);
			if (handed.status === 'failed') toast.error(handed.error);
		}
	});

	registry.register({
		id: ACTION_IDS.note_open_external,
		label: 'Open File',
		shortcut: 'CmdOrCtrl+O',
		execute: async () => {
			const path = await with_system_dialog(ui, () => note_service.choose_note_path_to_open());
			if (path !== null) await registry.execute(ACTION_IDS.note_open_absolute, path);
		}
	});

	// Deleting.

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

	// Renaming.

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
