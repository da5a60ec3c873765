// The note and folder records as the back end sends them. Paths are vault-relative, "/" between
// segments, the empty text for the vault root.
import type { FolderMeta, NoteMeta } from '../core/note_records';

export type { FolderMeta, MarkdownSubtree, MoveConflict, MoveItem, NoteMeta } from '../core/note_records';

export interface NoteDoc {
	meta: NoteMeta;
	markdown: string;
}

/** One page of a folder's direct children. */
export interface FolderContents {
	notes: NoteMeta[];
	subfolders: FolderMeta[];
	total_count: number;
	has_more: boolean;
}

export interface FolderStats {
	note_count: number;
	folder_count: number;
}

export interface MoveItemResult {
	path: string;
	new_path: string;
	success: boolean;
	error: string | null;
}

/** One note's metadata as a read of several gives it, or the error its own read would fail with. */
export type NoteMetaReading = { meta: NoteMeta } | { error: string };
