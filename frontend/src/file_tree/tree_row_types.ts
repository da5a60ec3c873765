// What the file tree hands each of its rows.
import type { MoveItem, NoteMeta } from '../core/note_records';
import type { FileTreeRow } from './file_tree_model';

export type DragOverState = 'valid' | 'invalid' | 'none';

export interface RowFlags {
	is_selected: boolean;
	is_multi_selected: boolean;
	is_starred: boolean;
	drag_over_state: DragOverState;
	is_drag_source: boolean;
	selection_count: number;
	all_selected_starred: boolean;
}

/** Every intention of the user leaves the tree through one of these; the host runs the action. */
export interface TreeCallbacks {
	on_select_item: (path: string, ordered_paths: string[], shift_key: boolean, additive_key: boolean) => void;
	on_toggle_folder: (path: string) => void;
	on_select_note: (path: string) => void;
	on_select_folder: (path: string) => void;
	on_request_create_folder: (path: string) => void;
	on_toggle_star: (paths: string[], all_starred: boolean) => void;
	on_reveal_path: (path: string) => void;
	on_retry_load: (path: string) => void;
	on_load_more: (path: string) => void;
	on_retry_load_more: (path: string) => void;
	on_move_items: (items: MoveItem[], target_folder: string, overwrite: boolean) => void;
	/** The menu offers new documents, rename, delete and scope only where the host passes these. */
	on_request_create_note?: () => void;
	on_request_delete?: (note: NoteMeta) => void;
	on_request_rename?: (note: NoteMeta) => void;
	on_request_delete_folder?: (path: string) => void;
	on_request_rename_folder?: (path: string) => void;
	on_scope_to_folder?: (path: string) => void;
	on_clear_scope?: () => void;
	/** Given, it toggles a folder in place of `on_toggle_folder` (the Starred view's own expansion). */
	on_toggle_folder_node?: (row: FileTreeRow) => void;
}

/** The tree's own handlers of a row's pointer, key and drag events. */
export interface RowHandlers {
	click(row: FileTreeRow, event: MouseEvent): void;
	keydown(row: FileTreeRow, event: KeyboardEvent): void;
	/** The chevron: toggles and selects the folder without changing the selection. */
	toggle(row: FileTreeRow): void;
	toggle_star(row: FileTreeRow): void;
	copy_path(row: FileTreeRow): void;
	dragstart(row: FileTreeRow, event: DragEvent): void;
	dragover(row: FileTreeRow, event: DragEvent): void;
	dragleave(row: FileTreeRow, event: DragEvent): void;
	drop(row: FileTreeRow, event: DragEvent): void;
	dragend(): void;
}
