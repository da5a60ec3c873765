// What one report of the vault watcher means for this window. Pure: the reactor carries it out.
import { note_parent_path } from '$shared/paths';
import type { OpenDocuments } from '../notes/open_documents';
import type { VaultFsEvent } from './watcher_types';

export type WatcherAction =
	| 'ignore'
	| 'reload'
	| 'mark_conflict'
	| 'invalidate_tab_cache'
	| 'refresh_tree'
	| 'clear_and_refresh'
	| 'remove_background_tab_and_refresh'
	| 'mark_deleted_and_refresh'
	| 'log_only'
	| 'log_and_refresh';

export interface WatcherDecision {
	action: WatcherAction;
	path: string;
}

export interface WatcherDecisionContext {
	open_vault_id: string | null;
	documents: Pick<OpenDocuments, 'open_note' | 'find_tab'>;
	/** Whether the tree knows a note, or a folder, at this path. */
	knows_note(path: string): boolean;
	knows_folder(path: string): boolean;
	/** Whether the tree has loaded this folder's entries ("" is the root). */
	has_loaded(folder: string): boolean;
}

export function event_path(event: VaultFsEvent): string {
	switch (event.type) {
		case 'asset_changed':
			return event.asset_path;
		case 'folder_added':
		case 'folder_removed':
		case 'tree_changed':
			return event.folder_path;
		case 'vault_resynced':
			return '';
		default:
			return event.note_path ?? '';
	}
}

/**
 * Paths compare exactly. Besides notes that appear and vanish, the tree follows renames and
 * moves made outside: a changed note the tree does not know in a folder it shows is a rename's
 * new side or a note moved in, and a changed entry that is a known folder, or unknown in a shown
 * folder, is a folder renamed, moved, created or removed.
 */
export function decide_fs_event(event: VaultFsEvent, context: WatcherDecisionContext): WatcherDecision {
	const path = event_path(event);
	const decided = (action: WatcherAction) => ({ action, path });
	if (context.open_vault_id === null || event.vault_id !== context.open_vault_id) return decided('ignore');

	const open = context.documents.open_note();
	const is_open = open !== null && open.path === path;
	const background = is_open ? null : context.documents.find_tab(path);
	const background_tab = background !== null && !background.is_active ? background : null;
	const appeared_in_tree = () => !context.knows_note(path) && context.has_loaded(note_parent_path(path));

	switch (event.type) {
		case 'note_changed_externally':
			if (is_open) return decided(open.is_dirty ? 'mark_conflict' : 'reload');
			if (background_tab !== null) return decided(background_tab.is_dirty ? 'mark_conflict' : 'invalidate_tab_cache');
			return decided(appeared_in_tree() ? 'refresh_tree' : 'ignore');
		case 'note_added':
			return decided('refresh_tree');
		case 'note_removed':
			// Unsaved edits outlive their file: the user saves them again or discards them.
			if (is_open) return decided(open.is_dirty ? 'mark_deleted_and_refresh' : 'clear_and_refresh');
			if (background_tab !== null) {
				return decided(background_tab.is_dirty ? 'mark_deleted_and_refresh' : 'remove_background_tab_and_refresh');
			}
			return decided('refresh_tree');
		case 'asset_changed':
			return decided(context.knows_folder(path) || appeared_in_tree() ? 'log_and_refresh' : 'log_only');
		case 'folder_added':
		case 'folder_removed':
		case 'tree_changed':
		case 'vault_resynced':
			return decided('refresh_tree');
	}
	// A report of a kind this window does not know changes nothing.
	return decided('ignore');
}
