// The state records of the document window's dialogs and overlays, with their closed values.
// Each factory returns a new record, so no two fields ever share one.
import { SvelteMap, SvelteSet } from 'svelte/reactivity';
import type { MoveConflict, MoveItem, NoteMeta } from './note_records';

export type { MoveConflict, MoveItem, NoteMeta };

export interface PastedImage {
	bytes: Uint8Array;
	mime_type: string;
	file_name: string | null;
}

export type StartupStatus = 'loading' | 'idle' | 'error';
export interface StartupState {
	status: StartupStatus;
	error: string | null;
}
export const startup_loading = (): StartupState => ({ status: 'loading', error: null });

export interface ChangeVaultState {
	open: boolean;
	confirm_discard_open: boolean;
	is_loading: boolean;
	error: string | null;
	unsaved_note_label: string | null;
}
export const closed_change_vault = (): ChangeVaultState => ({
	open: false,
	confirm_discard_open: false,
	is_loading: false,
	error: null,
	unsaved_note_label: null
});

export interface DeleteNoteDialog {
	open: boolean;
	note: NoteMeta | null;
}
export const closed_delete_note_dialog = (): DeleteNoteDialog => ({ open: false, note: null });

export interface RenameNoteDialog {
	open: boolean;
	note: NoteMeta | null;
	new_name: string;
	show_overwrite_confirm: boolean;
	is_checking_conflict: boolean;
}
export const closed_rename_note_dialog = (): RenameNoteDialog => ({
	open: false,
	note: null,
	new_name: '',
	show_overwrite_confirm: false,
	is_checking_conflict: false
});

export interface CreateFolderDialog {
	open: boolean;
	parent_path: string;
	folder_name: string;
}
export const closed_create_folder_dialog = (): CreateFolderDialog => ({
	open: false,
	parent_path: '',
	folder_name: ''
});

export type DeleteFolderStatus = 'idle' | 'fetching_stats' | 'confirming' | 'error';
export interface DeleteFolderDialog {
	open: boolean;
	folder_path: string | null;
	affected_note_count: number;
	affected_folder_count: number;
	status: DeleteFolderStatus;
}
export const closed_delete_folder_dialog = (): DeleteFolderDialog => ({
	open: false,
	folder_path: null,
	affected_note_count: 0,
	affected_folder_count: 0,
	status: 'idle'
});

export interface RenameFolderDialog {
	open: boolean;
	folder_path: string | null;
	new_name: string;
}
export const closed_rename_folder_dialog = (): RenameFolderDialog => ({
	open: false,
	folder_path: null,
	new_name: ''
});

export interface MoveConflictDialog {
	open: boolean;
	target_folder: string;
	items: MoveItem[];
	conflicts: MoveConflict[];
}
export const closed_move_conflict_dialog = (): MoveConflictDialog => ({
	open: false,
	target_folder: '',
	items: [],
	conflicts: []
});

export type OmnibarMode = 'command' | 'file' | 'recent';
export interface OmnibarState {
	open: boolean;
	query: string;
	selected_index: number;
	mode: OmnibarMode;
}
export const closed_omnibar = (): OmnibarState => ({
	open: false,
	query: '',
	selected_index: 0,
	mode: 'command'
});

export interface FindInFileState {
	open: boolean;
	query: string;
	selected_match_index: number;
}
export const closed_find_in_file = (): FindInFileState => ({
	open: false,
	query: '',
	selected_match_index: 0
});

export type FolderLoadState = 'unloaded' | 'loading' | 'loaded' | 'error';

/** How far a loaded folder is paged. */
export interface FolderPagination {
	loaded_count: number;
	total_count: number;
	load_state: 'idle' | 'loading' | 'error';
	error_message: string | null;
}

export interface FiletreeState {
	expanded_paths: SvelteSet<string>;
	load_states: SvelteMap<string, FolderLoadState>;
	error_messages: SvelteMap<string, string>;
	pagination: SvelteMap<string, FolderPagination>;
	always_visible_paths: SvelteSet<string>;
}
export const empty_filetree = (): FiletreeState => ({
	expanded_paths: new SvelteSet(),
	load_states: new SvelteMap(),
	error_messages: new SvelteMap(),
	pagination: new SvelteMap(),
	always_visible_paths: new SvelteSet()
});

export interface ImagePasteDialog {
	open: boolean;
	note_id: string | null;
	note_path: string | null;
	image: PastedImage | null;
	filename: string;
	estimated_size_bytes: number;
	target_folder: string;
}
export const closed_image_paste_dialog = (): ImagePasteDialog => ({
	open: false,
	note_id: null,
	note_path: null,
	image: null,
	filename: '',
	estimated_size_bytes: 0,
	target_folder: ''
});

export interface OpenFlag {
	open: boolean;
}
export const closed_overlay = (): OpenFlag => ({ open: false });

export interface UpdateDialog {
	open: boolean;
	version: string | null;
	notes: string | null;
	is_installing: boolean;
	downloaded_bytes: number;
	total_bytes: number | null;
	error: string | null;
}
export const closed_update_dialog = (): UpdateDialog => ({
	open: false,
	version: null,
	notes: null,
	is_installing: false,
	downloaded_bytes: 0,
	total_bytes: null,
	error: null
});

/** 'window': the window is closing and would lose these tabs' unsaved text. */
export type TabCloseMode = 'single' | 'other' | 'right' | 'all' | 'window';
export interface TabCloseConfirm {
	open: boolean;
	tab_id: string | null;
	tab_title: string;
	pending_dirty_tab_ids: string[];
	close_mode: TabCloseMode;
	keep_tab_id: string | null;
	apply_to_all: boolean;
	/** Answered "Don't Save" in a many-tab close: unsaved until the close goes through. */
	discarded_tab_ids: string[];
}
export const closed_tab_close_confirm = (): TabCloseConfirm => ({
	open: false,
	tab_id: null,
	tab_title: '',
	pending_dirty_tab_ids: [],
	close_mode: 'single',
	keep_tab_id: null,
	apply_to_all: false,
	discarded_tab_ids: []
});

/** The close question for the first of `dirty`, the rest pending behind it. */
export const tab_close_question = (
	dirty: readonly { id: string; title: string }[],
	mode: TabCloseMode,
	keep_tab_id: string | null
): TabCloseConfirm => ({
	open: true,
	tab_id: dirty[0].id,
	tab_title: dirty[0].title,
	pending_dirty_tab_ids: dirty.slice(1).map((tab) => tab.id),
	close_mode: mode,
	keep_tab_id,
	apply_to_all: false,
	discarded_tab_ids: []
});

/** A window close waits on the unsaved-tabs question, also while a draft's save path is asked. */
export const tab_close_holds_window = (state: TabCloseConfirm): boolean =>
	state.close_mode === 'window' && (state.open || state.tab_id !== null);

export interface CloseWindowState {
	confirm_open: boolean;
	is_closing: boolean;
}
export const idle_close_window = (): CloseWindowState => ({ confirm_open: false, is_closing: false });
