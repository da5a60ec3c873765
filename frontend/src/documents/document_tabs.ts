// How a document the note service put into the editor gets its tab: the one road for opening a
// note, following a wiki link and making a draft.
import { absolute_base_name, draft_title, is_absolute_path, is_draft_path, note_title } from '$shared/paths';
import type { OpenNote } from '../editor/editor_types';

/** A tab's title for a path: the file name without ".md", a draft's own title. */
export function tab_title_of(path: string): string {
	if (is_draft_path(path)) return draft_title(path) || 'Untitled';
	return is_absolute_path(path) ? note_title(absolute_base_name(path)) : note_title(path);
}

/** What giving the open note its tab uses of the window. */
export interface OpenNoteTabInput {
	editor_store: { readonly open_note: OpenNote | null };
	tab_store: {
		readonly tabs: readonly { readonly title: string }[];
		open_tab(path: string, title: string): { readonly id: string };
		set_cached_note(id: string, note: OpenNote): void;
	};
}

/**
 * The editor's open note in the tab of its path, shown (a new tab at the strip's end when none is
 * open), which keeps the note for when another tab is shown. Without an open note, the fallback
 * path's tab is shown.
 */
export function keep_open_note_in_tab({ editor_store, tab_store }: OpenNoteTabInput, fallback_path?: string): void {
	const open = editor_store.open_note;
	const path = open?.meta.path ?? fallback_path;
	if (path === undefined) return;
	const tab = tab_store.open_tab(path, tab_title_of(path));
	if (open !== null) tab_store.set_cached_note(tab.id, open);
}

/** A new, empty draft in a tab of its own, numbered after the titles of the window's tabs. */
export function open_new_draft(
	input: OpenNoteTabInput & { note_service: { create_new_note(open_titles: readonly string[]): void } }
): void {
	input.note_service.create_new_note(input.tab_store.tabs.map((tab) => tab.title));
	keep_open_note_in_tab(input);
}
