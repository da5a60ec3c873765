// The folder and file-tree actions: expanding and paging folders, refreshing, selection, scope,
// stars, and the create, rename, delete and move flows of the folder dialogs.
import { create_logger } from '$shared/logger';
import { is_one_segment, last_segment, note_parent_path } from '$shared/paths';
import type { ActionRegistry } from '../core/action_registry';
import { ACTION_IDS } from '../core/action_ids';
import {
	closed_create_folder_dialog,
	closed_delete_folder_dialog,
	closed_rename_folder_dialog,
	type CreateFolderDialog,
	type DeleteFolderDialog,
	type FiletreeState,
	type MoveConflictDialog,
	type RenameFolderDialog
} from '../core/ui_dialogs';
import type { SidebarView } from '../core/ui_layout';
import { is_path_within, remap_path_prefix } from '../file_tree/tree_paths';
import { FOLDER_OPS, type FolderService } from './folder_service';
import { create_move_flow, parse_move_items } from './move_flow';
import type { NotesStore } from './notes_store.svelte';
import type { OpenDocuments } from './open_documents';
import type { RecentFilesRenames } from './recent_files_renames';
import { create_tree_loading } from './tree_loading';
import {
	add_always_visible,
	clear_folder_load_state,
	drop_folder_tree_state,
	next_tree_state,
	rename_tree_state,
	set_expanded
} from './tree_state';

const log = create_logger('folder_actions');

/** What the actions read and change of the UI store. */
export interface FolderActionsUi {
	filetree: FiletreeState;
	selected_folder_path: string;
	filetree_revealed_note_path: string;
	filetree_scoped_root_path: string | null;
	create_folder_dialog: CreateFolderDialog;
	delete_folder_dialog: DeleteFolderDialog;
	rename_folder_dialog: RenameFolderDialog;
	filetree_move_conflict_dialog: MoveConflictDialog;
	set_selected_folder_path(path: string): void;
	set_filetree_revealed_note_path(path: string): void;
	set_filetree_scoped_root_path(path: string | null): void;
	clear_filetree_scope(): void;
	set_sidebar_view(view: SidebarView): void;
	set_single_selected_item(path: string): void;
	toggle_selected_item(path: string): void;
	select_item_range(ordered_paths: readonly string[], path: string): void;
	clear_selected_items(): void;
}

export interface FolderActionsContext {
	registry: ActionRegistry;
	stores: {
		ui: FolderActionsUi;
		vault: { readonly generation: number; bump_generation(): void };
		notes: NotesStore;
		op: { is_pending(key: string): boolean };
	};
	services: {
		folder: FolderService;
		documents: Pick<OpenDocuments, 'move_tabs_below'>;
		recent_files: RecentFilesRenames;
	};
}

/** A folder name the rename flow may send: one segment, not "." or "..". */
export function is_valid_folder_name(name: string): boolean {
	return is_one_segment(name);
}

/** Path arguments are taken as text; a missing one is the vault root. */
function as_text(value: unknown): string {
	return value === undefined || value === null ? '' : String(value);
}

function strings_of(value: unknown): string[] {
	return Array.isArray(value) ? value.filter((entry): entry is string => typeof entry === 'string') : [];
}

function child_path(parent: string, name: string): string {
	return parent === '' ? name : `${parent}/${name}`;
}

export function register_folder_actions({ registry, stores, services }: FolderActionsContext): void {
	const { ui, vault: vault_store, notes: notes_store } = stores;
	const { folder: folder_service, documents, recent_files } = services;
	const loading = create_tree_loading({ ui, vault_store, notes_store, folder_service });
	const moves = create_move_flow({
		ui,
		vault_store,
		notes_store,
		folder_service,
		recent_files,
		refresh_tree: loading.refresh_tree
	});

	const clear_scope_within = (path: string) => {
		const scope = ui.filetree_scoped_root_path;
		if (scope !== null && is_path_within(scope, path)) ui.clear_filetree_scope();
	};

	// Create flow.
	const request_create = (parent: unknown) => {
		ui.create_folder_dialog = { open: true, parent_path: as_text(parent), folder_name: '' };
		folder_service.reset_create_operation();
	};
	const confirm_create = async () => {
		const { parent_path, folder_name } = ui.create_folder_dialog;
		const result = await folder_service.create_folder(parent_path, folder_name);
		if (result.status !== 'success') return;
		let state = clear_folder_load_state(ui.filetree, parent_path);
		state = add_always_visible(state, child_path(parent_path, folder_name.trim()));
		ui.filetree = state;
		ui.create_folder_dialog = closed_create_folder_dialog();
		// A parent on show is read again at once: left unloaded, the watcher would pass over
		// its changes and the next refresh would leave it empty.
		if (parent_path === '' || ui.filetree.expanded_paths.has(parent_path))
			await loading.ensure_folder_loaded(parent_path);
	};
	const cancel_create = () => {
		ui.create_folder_dialog = closed_create_folder_dialog();
		folder_service.reset_create_operation();
	};

	// Delete flow.
	const load_delete_stats = async (path: string) => {
		const result = await folder_service.load_delete_stats(path);
		if (ui.delete_folder_dialog.folder_path !== path) return;
		if (result.status === 'ready') {
			ui.delete_folder_dialog = {
				...ui.delete_folder_dialog,
				status: 'confirming',
				affected_note_count: result.affected_note_count,
				affected_folder_count: result.affected_folder_count
			};
		} else if (result.status === 'failed') {
			ui.delete_folder_dialog = { ...ui.delete_folder_dialog, status: 'error' };
		} else {
			ui.delete_folder_dialog = closed_delete_folder_dialog();
		}
	};
	const request_delete = async (value: unknown) => {
		const path = as_text(value);
		ui.delete_folder_dialog = {
			open: true,
			folder_path: path,
			affected_note_count: 0,
			affected_folder_count: 0,
			status: 'fetching_stats'
		};
		folder_service.reset_delete_operation();
		folder_service.reset_delete_stats_operation();
		await load_delete_stats(path);
	};
	const confirm_delete = async () => {
		const path = ui.delete_folder_dialog.folder_path;
		if (path === null) return;
		const result = await folder_service.delete_folder(path);
		if (result.status === 'failed') {
			// A delete that failed part-way may have removed some of it.
			await loading.refresh_tree();
			return;
		}
		if (result.status !== 'success') return;
		ui.delete_folder_dialog = closed_delete_folder_dialog();
		recent_files.forget(path);
		clear_scope_within(path);
		ui.filetree = clear_folder_load_state(drop_folder_tree_state(ui.filetree, path), note_parent_path(path));
	};
	const cancel_delete = () => {
		ui.delete_folder_dialog = closed_delete_folder_dialog();
		folder_service.reset_delete_operation();
		folder_service.reset_delete_stats_operation();
	};
	const retry_delete = async () => {
		const dialog = ui.delete_folder_dialog;
		if (dialog.status !== 'error' || dialog.folder_path === null) return confirm_delete();
		ui.delete_folder_dialog = { ...dialog, status: 'fetching_stats' };
		folder_service.reset_delete_stats_operation();
		await load_delete_stats(dialog.folder_path);
	};

	// Rename flow. The dialog closes while the command runs and comes back if it fails.
	const request_rename = (value: unknown) => {
		const path = as_text(value);
		ui.rename_folder_dialog = { open: true, folder_path: path, new_name: last_segment(path) };
		folder_service.reset_rename_operation();
	};
	const confirm_rename = async () => {
		const path = ui.rename_folder_dialog.folder_path;
		const name = ui.rename_folder_dialog.new_name.trim();
		if (path === null || !is_valid_folder_name(name) || stores.op.is_pending(FOLDER_OPS.rename)) return;
		const parent = note_parent_path(path);
		const target = child_path(parent, name);
		ui.rename_folder_dialog = closed_rename_folder_dialog();
		try {
			const result = await folder_service.rename_folder(path, target);
			if (result.status !== 'success') {
				ui.rename_folder_dialog = { open: true, folder_path: path, new_name: name };
				return;
			}
			vault_store.bump_generation();
			folder_service.apply_folder_rename(path, target);
			let state = rename_tree_state(ui.filetree, path, target);
			if (ui.filetree_scoped_root_path !== null) {
				ui.filetree_scoped_root_path = remap_path_prefix(ui.filetree_scoped_root_path, path, target);
			}
			for (const folder of new Set([path, target, parent, note_parent_path(target)])) {
				state = clear_folder_load_state(state, folder);
			}
			ui.filetree = state;
			documents.move_tabs_below(`${path}/`, `${target}/`);
			recent_files.rename(path, target);
		} catch (failure) {
			log.error('Unexpected rename flow failure', { folder_path: path, error: failure });
		}
	};
	const cancel_rename = () => {
		ui.rename_folder_dialog = closed_rename_folder_dialog();
		folder_service.reset_rename_operation();
	};

	// Selection and stars.
	const select_item = (payload: unknown) => {
		if (typeof payload !== 'object' || payload === null) return;
		const { path, ordered_paths, shift_key, additive_key } = payload as Record<string, unknown>;
		if (typeof path !== 'string' || path === '') return;
		if (shift_key) ui.select_item_range(strings_of(ordered_paths), path);
		else if (additive_key) ui.toggle_selected_item(path);
		else ui.set_single_selected_item(path);
	};
	/** A selection that is all starred is unstarred; any other is starred throughout. */
	const toggle_star_selection = (payload: unknown) => {
		if (typeof payload !== 'object' || payload === null) return;
		const { paths, all_starred } = payload as Record<string, unknown>;
		for (const path of strings_of(paths)) {
			if (notes_store.is_starred_path(path) === Boolean(all_starred)) notes_store.toggle_star_path(path);
		}
	};

	const reveal_note = (value: unknown) => {
		const raw =
			typeof value === 'object' && value !== null && typeof (value as { note_path?: unknown }).note_path === 'string'
				? (value as { note_path: string }).note_path
				: as_text(value);
		const path = raw.trim();
		if (path === '') return;
		const ancestors: string[] = [];
		for (let folder = note_parent_path(path); folder !== ''; folder = note_parent_path(folder)) ancestors.push(folder);
		ui.filetree = next_tree_state(ui.filetree, { expanded_paths: [...ui.filetree.expanded_paths, ...ancestors] });
		ui.set_selected_folder_path(note_parent_path(path));
		ui.set_filetree_revealed_note_path(path);
		ui.set_sidebar_view('explorer');
	};

	const toggle_folder = async (value: unknown) => {
		const path = as_text(value);
		if (ui.filetree.expanded_paths.has(path)) {
			ui.filetree = set_expanded(ui.filetree, path, false);
			return;
		}
		ui.filetree = set_expanded(ui.filetree, path, true);
		await loading.ensure_folder_loaded(path);
	};

	const actions: [keyof typeof ACTION_IDS, string, (...args: unknown[]) => unknown][] = [
		['folder_request_create', 'Request Create Folder', request_create],
		[
			'folder_update_create_name',
			'Update Create Folder Name',
			(name) => {
				ui.create_folder_dialog = { ...ui.create_folder_dialog, folder_name: as_text(name) };
			}
		],
		['folder_confirm_create', 'Confirm Create Folder', confirm_create],
		['folder_cancel_create', 'Cancel Create Folder', cancel_create],
		['filetree_select_item', 'Select File Tree Item', select_item],
		['filetree_clear_selection', 'Clear File Tree Selection', () => ui.clear_selected_items()],
		[
			'filetree_scope_to_folder',
			'Scope File Tree To Folder',
			(value) => {
				const path = as_text(value).trim();
				if (path === '') return;
				ui.set_filetree_scoped_root_path(path);
				ui.set_sidebar_view('explorer');
			}
		],
		['filetree_clear_scope', 'Clear File Tree Scope', () => ui.clear_filetree_scope()],
		[
			'filetree_move_items',
			'Move File Tree Items',
			async (payload) => {
				const { items, target_folder, overwrite } = (payload ?? {}) as Record<string, unknown>;
				const parsed = parse_move_items(items);
				if (parsed.length === 0) return;
				await moves.run_move(parsed, typeof target_folder === 'string' ? target_folder : '', Boolean(overwrite));
			}
		],
		['filetree_confirm_move_overwrite', 'Confirm File Tree Move Overwrite', moves.confirm_overwrite],
		['filetree_skip_move_conflicts', 'Skip File Tree Move Conflicts', moves.skip_conflicts],
		['filetree_cancel_move_conflicts', 'Cancel File Tree Move Conflicts', moves.cancel_conflicts],
		['folder_toggle', 'Toggle Folder', toggle_folder],
		['filetree_reveal_note', 'Reveal Note In File Tree', reveal_note],
		['folder_load_more', 'Load More Folder Contents', (value) => loading.load_more(as_text(value))],
		['folder_retry_load', 'Retry Folder Load', (value) => loading.ensure_folder_loaded(as_text(value))],
		[
			'folder_collapse_all',
			'Collapse All Folders',
			() => {
				ui.filetree = next_tree_state(ui.filetree, { expanded_paths: [] });
			}
		],
		['folder_refresh_tree', 'Refresh File Tree', loading.refresh_tree],
		['folder_request_delete', 'Request Delete Folder', request_delete],
		['folder_confirm_delete', 'Confirm Delete Folder', confirm_delete],
		['folder_cancel_delete', 'Cancel Delete Folder', cancel_delete],
		['folder_retry_delete', 'Retry Delete Folder', retry_delete],
		['folder_request_rename', 'Request Rename Folder', request_rename],
		[
			'folder_update_rename_name',
			'Update Rename Folder Name',
			(name) => {
				ui.rename_folder_dialog = { ...ui.rename_folder_dialog, new_name: as_text(name) };
			}
		],
		['folder_confirm_rename', 'Confirm Rename Folder', confirm_rename],
		['folder_cancel_rename', 'Cancel Rename Folder', cancel_rename],
		['folder_retry_rename', 'Retry Rename Folder', confirm_rename],
		[
			'folder_toggle_star',
			'Toggle Star',
			(value) => {
				const path = as_text(value);
				if (path !== '') notes_store.toggle_star_path(path);
			}
		],
		['filetree_toggle_star_selection', 'Toggle Star (Selection)', toggle_star_selection]
	];
	for (const [key, label, execute] of actions) registry.register({ id: ACTION_IDS[key], label, execute });
}
