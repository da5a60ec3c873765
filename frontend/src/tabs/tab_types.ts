// The records of a window's tabs.
import type { EditorViewState, OpenNote } from '../editor/editor_types';

export type { EditorViewState, OpenNote };

/** One open document of the strip. `id` and `note_path` always hold the same text. */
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
