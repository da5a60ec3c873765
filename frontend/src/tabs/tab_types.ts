// The records of a window's tabs.
import type { EditorViewState, OpenNote } from '../editor/editor_types';

export type { EditorViewState, OpenNote };

/**
 * One open document of the strip, known by its document's path: the tab store keys everything
 * by `note_path`, and `id` always holds the same text (the name the strip's controls and the tab
 * actions pass it under); the stored session keeps only the path.
 */
export interface Tab {
	id: string;
	note_path: string;
	title: string;
	is_pinned: boolean;
	is_dirty: boolean;
}

/** A closed tab as it can be reopened: its view state and, for a draft, its content. */
export interface ClosedTabEntry {
	note_path: string;
	title: string;
	scroll_top: number;
	scroll_left: number;
	cursor: EditorViewState['cursor'];
	code_block_heights: EditorViewState['code_block_heights'];
	draft_note: OpenNote | null;
}
