import { create_logger } from '$shared/logger';
import type { EditorStore } from '../editor/editor_store.svelte';
import type { OpenNote } from '../editor/editor_types';
import type { OpenDocuments } from '../notes/open_documents';
import { note_requires_save } from './document_naming';
import { open_new_draft } from './document_tabs';
import type { NoteService } from './note_service';

const log = create_logger('window_documents');

/** What the window's documents use of the tab store. */
export interface DocumentTabs {
	readonly tabs: readonly {
		readonly id: string;
		readonly note_path: string;
		readonly title: string;
		readonly is_dirty: boolean;
	}[];
	readonly active_tab: { readonly id: string; readonly note_path: string } | null;
	find_tab_by_path(
		path: string
	): { readonly id: string; readonly note_path: string; readonly is_dirty: boolean } | null;
	open_tab(path: string, title: string): { readonly id: string };
	set_cached_note(id: string, note: OpenNote): void;
	get_cached_note(id: string): OpenNote | null;
	update_tab_path(old_path: string, new_path: string): void;
	update_tab_path_prefix(old_prefix: string, new_prefix: string): void;
	invalidate_cache_by_path(path: string): void;
	remove_tab_by_path(path: string): string | null;
	mark_conflict(path: string): void;
}

export interface WindowDocumentsInput {
	editor_store: EditorStore;
	editor_service: { rename_buffer(old_path: string, new_path: string): void };
	tab_store: DocumentTabs;
	note_service: Pick<NoteService, 'open_note' | 'create_new_note' | 'get_note_meta'>;
}

/**
 * The window's open documents as the file tree, the folder service and the watcher see them: the
 * editor's note and the tabs, following renames, reloading what changed on disk, marking what
 * changed under unsaved edits, closing what vanished.
 */
export function create_window_documents({
	editor_store,
	editor_service,
	tab_store,
	note_service
}: WindowDocumentsInput): OpenDocuments {
	const new_draft = () => open_new_draft({ editor_store, tab_store, note_service });

	/** The record the window last read or saved of a path: the open note's, else the tab's cache. */
	const known_meta = (path: string) => {
		const open = editor_store.open_note;
		if (open !== null && open.meta.path === path) return open.meta;
		const tab = tab_store.find_tab_by_path(path);
		return tab === null ? null : (tab_store.get_cached_note(tab.id)?.meta ?? null);
	};

	return {
		open_note: () => {
			const open = editor_store.open_note;
			return open === null ? null : { path: open.meta.path, is_dirty: note_requires_save(open) };
		},
		find_tab: (path) => {
			const tab = tab_store.find_tab_by_path(path);
			return tab === null ? null : { is_active: tab_store.active_tab?.id === tab.id, is_dirty: tab.is_dirty };
		},
		rename_open_note: (from, to) => {
			editor_service.rename_buffer(from, to);
			editor_store.update_open_note_path(to);
		},
		move_tab: (from, to) => tab_store.update_tab_path(from, to),
		move_tabs_below: (from_prefix, to_prefix) => tab_store.update_tab_path_prefix(from_prefix, to_prefix),
		replace_open_note_after_folder_delete: (open_note_was_inside) => {
			if (open_note_was_inside || editor_store.open_note === null) new_draft();
		},
		reload_open_note: (path) => {
			tab_store.invalidate_cache_by_path(path);
			void note_service.open_note(path, false, { force_reload: true });
		},
		mark_conflict: (path) => {
			const seen = known_meta(path);
			if (seen === null) {
				tab_store.mark_conflict(path);
				return;
			}
			// A change of permissions or attributes only leaves the modification time as the tab saw
			// it: its text is still based on the file. (The size the record holds is that of the
			// last read, not of our own saves.) Meanwhile the time guard holds any write.
			void note_service
				.get_note_meta(path)
				.then((disk) => disk === null || disk.mtime_ms !== seen.mtime_ms)
				.catch((failure: unknown) => {
					log.warn('Reading a changed note failed', { path, error: failure });
					return true;
				})
				.then((changed) => {
					if (changed) tab_store.mark_conflict(path);
				});
		},
		invalidate_tab_cache: (path) => tab_store.invalidate_cache_by_path(path),
		clear_open_note: () => editor_store.clear_open_note(),
		remove_tab: (path) => {
			const was_open = editor_store.open_note?.meta.path === path;
			const active = tab_store.remove_tab_by_path(path);
			if (!was_open) return;
			editor_store.clear_open_note();
			const next = tab_store.tabs.find((tab) => tab.id === active);
			if (next !== undefined) void note_service.open_note(next.note_path);
		},
		// The edits stay in the tab; marking the path keeps autosave from writing them back unasked.
		mark_deleted_on_disk: (path) => tab_store.mark_conflict(path)
	};
}
