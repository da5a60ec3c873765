// Moving tree items into a folder: checked first, conflicts with entries the window knows go to
// the conflict dialog, and what moved is followed by the tree's state and the recent files.
import { toast } from 'svelte-sonner';
import { strip_invoke_prefix } from '$shared/errors';
import { create_logger } from '$shared/logger';
import { note_parent_path } from '$shared/paths';
import { closed_move_conflict_dialog, type FiletreeState, type MoveConflictDialog } from '../core/ui_dialogs';
import { remap_path_prefix, validate_move } from '../file_tree/tree_paths';
import type { FolderService } from './folder_service';
import type { NotesStore } from './notes_store.svelte';
import type { MoveConflict, MoveItem } from './notes_types';
import type { RecentFilesRenames } from './recent_files_renames';
import { clear_folder_load_state, rename_tree_state } from './tree_state';

const log = create_logger('folder_actions');

export const TARGET_EXISTS = 'target already exists';

export interface MoveFlowInput {
	ui: {
		filetree: FiletreeState;
		filetree_move_conflict_dialog: MoveConflictDialog;
		filetree_scoped_root_path: string | null;
		selected_folder_path: string;
		filetree_revealed_note_path: string;
		clear_selected_items(): void;
	};
	vault_store: { bump_generation(): void };
	notes_store: Pick<NotesStore, 'notes' | 'folders'>;
	folder_service: FolderService;
	recent_files: RecentFilesRenames;
	/** After a move failed part-way the tree is reloaded, since some items may have moved. */
	refresh_tree: () => Promise<void>;
}

/**
 * Items whose new path names a known entry of their kind that is not itself being moved.
 * Only what the store has loaded is compared; the back end checks every item again. Paths
 * compare exactly: a.md does not conflict with A.md.
 */
export function find_move_conflicts(
	folder_service: Pick<FolderService, 'build_move_preview'>,
	notes_store: Pick<NotesStore, 'notes' | 'folders'>,
	items: readonly MoveItem[],
	target_folder: string
): MoveConflict[] {
	const moving = new Set(items.map((item) => item.path));
	const notes = new Set(notes_store.notes.map((note) => note.path));
	const folders = new Set(notes_store.folders.map((folder) => folder.path));
	return folder_service
		.build_move_preview(items, target_folder)
		.filter((item) => !moving.has(item.new_path) && (item.is_folder ? folders : notes).has(item.new_path))
		.map((item) => ({ path: item.path, new_path: item.new_path, error: TARGET_EXISTS }));
}

/** Only well-formed items of a payload, with only their path and kind. */
export function parse_move_items(value: unknown): MoveItem[] {
	if (!Array.isArray(value)) return [];
	return value.flatMap((entry: unknown) => {
		if (typeof entry !== 'object' || entry === null || !('path' in entry) || !('is_folder' in entry)) return [];
		const { path, is_folder } = entry as { path: unknown; is_folder: unknown };
		return [{ path: String(path), is_folder: Boolean(is_folder) }];
	});
}

export function create_move_flow(input: MoveFlowInput) {
	const { ui, folder_service, notes_store, recent_files } = input;

	function apply_moved_item_to_tree_state(from: string, to: string, is_folder: boolean): void {
		if (ui.filetree_scoped_root_path !== null) {
			ui.filetree_scoped_root_path = remap_path_prefix(ui.filetree_scoped_root_path, from, to);
		}
		if (is_folder) {
			ui.selected_folder_path = remap_path_prefix(ui.selected_folder_path, from, to);
			ui.filetree_revealed_note_path = remap_path_prefix(ui.filetree_revealed_note_path, from, to);
			ui.filetree = rename_tree_state(ui.filetree, from, to);
		} else if (ui.filetree_revealed_note_path === from) {
			ui.filetree_revealed_note_path = to;
		}
	}

	async function run_move(items: readonly MoveItem[], target_folder: string, overwrite: boolean): Promise<void> {
		const invalid_reason = validate_move(items, target_folder);
		if (invalid_reason !== null) {
			log.warn('Invalid drop target', { target_folder, invalid_reason });
			return;
		}
		const conflicts = find_move_conflicts(folder_service, notes_store, items, target_folder);
		if (conflicts.length > 0 && !overwrite) {
			ui.filetree_move_conflict_dialog = { open: true, target_folder, items: [...items], conflicts };
			return;
		}
		const result = await folder_service.move_items(items, target_folder, overwrite);
		if (result.status === 'failed') {
			toast.error(`Move failed: ${strip_invoke_prefix(result.error)}`);
			await input.refresh_tree();
			return;
		}
		if (result.status !== 'success') return;
		input.vault_store.bump_generation();
		ui.filetree_move_conflict_dialog = closed_move_conflict_dialog();
		const kinds = new Map(items.map((item) => [item.path, item.is_folder]));
		for (const moved of result.results) {
			const is_folder = kinds.get(moved.path);
			if (!moved.success || is_folder === undefined) continue;
			apply_moved_item_to_tree_state(moved.path, moved.new_path, is_folder);
			recent_files.rename(moved.path, moved.new_path);
			let state = ui.filetree;
			if (is_folder) state = clear_folder_load_state(clear_folder_load_state(state, moved.path), moved.new_path);
			state = clear_folder_load_state(state, note_parent_path(moved.path));
			ui.filetree = clear_folder_load_state(state, note_parent_path(moved.new_path));
		}
		ui.clear_selected_items();
	}

	return {
		run_move,
		confirm_overwrite: async () => {
			const dialog = ui.filetree_move_conflict_dialog;
			if (dialog.open) await run_move(dialog.items, dialog.target_folder, true);
		},
		/** The move again without the conflicting items; nothing left only closes the dialog. */
		skip_conflicts: async () => {
			const dialog = ui.filetree_move_conflict_dialog;
			if (!dialog.open) return;
			const conflicting = new Set(dialog.conflicts.map((conflict) => conflict.path));
			const rest = dialog.items.filter((item) => !conflicting.has(item.path));
			if (rest.length === 0) ui.filetree_move_conflict_dialog = closed_move_conflict_dialog();
			else await run_move(rest, dialog.target_folder, false);
		},
		cancel_conflicts: () => {
			ui.filetree_move_conflict_dialog = closed_move_conflict_dialog();
		}
	};
}
