// What the file tree, the folder service and the watcher reactor need of the window's open
// documents: the note in the editor, the tabs, and their reaction to files that moved, vanished
// or changed on disk. The documents' own services implement it; a window without them gets
// `NO_OPEN_DOCUMENTS`, which knows of no document and does nothing.

export interface OpenNoteState {
	path: string;
	is_dirty: boolean;
}

export interface OpenTabState {
	is_active: boolean;
	is_dirty: boolean;
}

export interface OpenDocuments {
	/** The note shown in the editor (its path as the tabs hold it), or null. */
	open_note(): OpenNoteState | null;
	/** The tab of a note path, or null. */
	find_tab(path: string): OpenTabState | null;

	/** The open note's editor buffer and path follow a rename or move (the paths differ). */
	rename_open_note(from: string, to: string): void;
	/** The tab of a note follows it to its new path. */
	move_tab(from: string, to: string): void;
	/** The tabs below a folder follow it; both prefixes end in "/". */
	move_tabs_below(from_prefix: string, to_prefix: string): void;
	/**
	 * A folder was deleted. When the open note lay inside it, or no note was open, the window
	 * goes on with a new untitled draft; otherwise the open note stays.
	 */
	replace_open_note_after_folder_delete(open_note_was_inside: boolean): void;

	/** The open note changed on disk and has no unsaved edits: read it again and show it. */
	reload_open_note(path: string): void;
	/**
	 * A note with unsaved edits changed on disk: mark its tab, unless its modification time and
	 * size are still those the tab last saw (a change of permissions or attributes only).
	 */
	mark_conflict(path: string): void;
	/** A background tab's note changed on disk: its cached text is read again when shown. */
	invalidate_tab_cache(path: string): void;
	/** A clean note vanished from disk: close what shows it. */
	clear_open_note(): void;
	remove_tab(path: string): void;
	/** A note with unsaved edits vanished from disk: keep its text, mark it as deleted on disk. */
	mark_deleted_on_disk(path: string): void;
}

const nothing = () => {};

export const NO_OPEN_DOCUMENTS: OpenDocuments = Object.freeze({
	open_note: () => null,
	find_tab: () => null,
	rename_open_note: nothing,
	move_tab: nothing,
	move_tabs_below: nothing,
	replace_open_note_after_folder_delete: nothing,
	reload_open_note: nothing,
	mark_conflict: nothing,
	invalidate_tab_cache: nothing,
	clear_open_note: nothing,
	remove_tab: nothing,
	mark_deleted_on_disk: nothing
});
