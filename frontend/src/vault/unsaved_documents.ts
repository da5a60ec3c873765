// What a vault switch needs of the window's tabs and note service to keep unsaved work.
import type { OpenNote } from '../editor/editor_types';

export interface UnsavedTab {
	id: string;
	note_path: string;
	title: string;
}

/** The tab store as the switch reads it; drafts that were never saved do not require saving. */
export interface TabsAwaitingSave {
	readonly active_tab_id: string | null;
	get_tabs_requiring_save(): readonly UnsavedTab[];
	/** The one unsaved document's title, or null when several are unsaved. */
	resolve_unsaved_tabs_label(): string | null;
	get_cached_note(tab_id: string): OpenNote | null;
	/** With false: the tab's edits are dropped, as "Don't Save" drops them. */
	set_dirty(tab_id: string, is_dirty: boolean): void;
}

export type NoteSaveOutcome =
	{ status: 'saved' } | { status: 'skipped' } | { status: 'conflict' } | { status: 'failed'; error: string };

/** The note service as the switch uses it. */
export interface DocumentSaver {
	/**
	 * Saves the editor's open document, or the given one (a tab's cached text), guarded by the
	 * modification time it was read with: a file changed since is never overwritten here.
	 */
	save_note(note?: OpenNote): Promise<NoteSaveOutcome>;
}

export const SAVE_CURRENT_FAILED = 'Could not save current document before switching vault.';
export const SAVE_ALL_FAILED = 'Could not save all open tabs before switching vault.';

export function changed_on_disk(title: string): string {
	return `${title} was changed on disk. Open it to choose which version to keep.`;
}

/**
 * Saves the active document through the editor, then writes every other unsaved tab from its
 * cached text, in tab order. Stops at the first failure and returns its text (what was written
 * stays written); null when everything was saved.
 */
export async function save_unsaved_documents(
	tabs: TabsAwaitingSave,
	saver: DocumentSaver | undefined
): Promise<string | null> {
	const unsaved = tabs.get_tabs_requiring_save();
	const active_id = tabs.active_tab_id;
	if (unsaved.some((tab) => tab.id === active_id)) {
		const outcome = saver === undefined ? null : await saver.save_note();
		if (outcome?.status !== 'saved') return outcome?.status === 'failed' ? outcome.error : SAVE_CURRENT_FAILED;
	}
	for (const tab of unsaved) {
		if (tab.id === active_id) continue;
		const cached = tabs.get_cached_note(tab.id);
		if (cached === null || saver === undefined) return SAVE_ALL_FAILED;
		const outcome = await saver.save_note(cached);
		if (outcome.status === 'conflict') return changed_on_disk(tab.title);
		if (outcome.status === 'failed') return outcome.error;
		if (outcome.status !== 'saved') return SAVE_ALL_FAILED;
	}
	return null;
}
