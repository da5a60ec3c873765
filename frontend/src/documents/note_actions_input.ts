// What the note actions are given, and what they read of a tab and of an action's argument.
import type { ActionRegistry } from '../core/action_registry';
import type { NoteMeta } from '../core/note_records';
import type { DeleteNoteDialog, RenameNoteDialog, TabCloseConfirm } from '../core/ui_dialogs';
import type { EditorStore } from '../editor/editor_store.svelte';
import type { OpenNote } from '../editor/editor_types';
import type { NoteService, NoteServiceVault } from './note_service';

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

export function is_note_meta(value: unknown): value is NoteMeta {
	return typeof value === 'object' && value !== null && typeof (value as NoteMeta).path === 'string';
}
