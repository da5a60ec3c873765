// The note and folder records as the back end sends them, for the UI store's dialogs and every
// feature that shows notes. Paths are vault-relative, "/" between segments, "" for the vault root.

/** What is known about one note file; `id` and `path` hold the same text. */
export interface NoteMeta {
	id: string;
	path: string;
	name: string;
	title: string;
	mtime_ms: number;
	size_bytes: number;
}

/** What looking a note's file up found: its metadata, no file, or a failure to read it. */
export type NoteMetaLookup =
	{ status: 'found'; meta: NoteMeta } | { status: 'missing' } | { status: 'failed'; error: unknown };

/** What a subfolder holds below it, as the listing probes it. */
export type MarkdownSubtree = 'has_markdown' | 'no_markdown' | 'empty';

export interface FolderMeta {
	path: string;
	/** Null for a folder the store knows only as an ancestor of something it loaded. */
	markdown_subtree: MarkdownSubtree | null;
}

export interface MoveItem {
	path: string;
	is_folder: boolean;
}

/** An item of a move that would land on an entry the window already knows. */
export interface MoveConflict {
	path: string;
	new_path: string;
	error: string;
}
