import { is_draft_path } from '$shared/paths';
import { capture_active_tab, type ActiveTabCaptureInput } from '../tabs/capture_active_tab';
import type { EditorStore } from '../editor/editor_store.svelte';
import type { MarkdownFlush } from '../editor/editor_types';
import { note_requires_save } from './document_naming';
import type { NoteService } from './note_service';
import { save_note_and_sync_tab, type AutosaveSettings, type NoteTabsService } from './note_reactors.svelte';

export interface SettleInput {
	tab_store: ActiveTabCaptureInput['tab_store'];
	editor_store: EditorStore;
	editor_service: ActiveTabCaptureInput['editor_service'] & { flush(): MarkdownFlush | null };
	settings_store: AutosaveSettings;
	note_service: Pick<NoteService, 'save_note'>;
	tab_service: Pick<NoteTabsService, 'reconcile_saved_note' | 'mark_conflict' | 'sync_dirty_state'>;
}

/**
 * Keeps the tab being left as the editor shows it (text, view state) and, with autosave on,
 * saves it at once, so nothing typed waits for a timer that leaving would cancel.
 */
export async function settle_active_tab(input: SettleInput): Promise<void> {
	const { editor_store, editor_service } = input;
	const open = editor_store.open_note;
	if (open === null) return;
	const flushed = editor_service.flush();
	if (flushed !== null && flushed.note_id === open.meta.id) editor_store.set_markdown(open.meta.id, flushed.markdown);
	capture_active_tab(input);
	const note = editor_store.open_note;
	if (note === null || !input.settings_store.global.autosave_enabled) return;
	if (is_draft_path(note.meta.path) || !note_requires_save(note)) return;
	await save_note_and_sync_tab(input.note_service, input.tab_service, editor_store, note);
}
