import type { CursorInfo, OpenNote } from '../editor/editor_types';
import type { EditorService } from '../editor/editor_service';
import type { TabStore } from './tab_store.svelte';

export interface ActiveTabCaptureInput {
	tab_store: Pick<TabStore, 'active_tab' | 'set_snapshot' | 'set_cached_note'>;
	editor_store: { readonly open_note: OpenNote | null; readonly cursor: CursorInfo | null };
	editor_service: Pick<EditorService, 'get_scroll_position' | 'get_code_block_heights'>;
}

/**
 * Stores the active tab's view state and content as the editor shows them, before another tab
 * is shown or the tabs are saved. Nothing when the editor shows another note than the tab's.
 */
export function capture_active_tab({ tab_store, editor_store, editor_service }: ActiveTabCaptureInput): void {
	const tab = tab_store.active_tab;
	const note = editor_store.open_note;
	if (tab === null || note === null || tab.note_path !== note.meta.path) return;
	const scroll = editor_service.get_scroll_position();
	tab_store.set_snapshot(tab.id, {
		scroll_top: scroll.scroll_top,
		scroll_left: scroll.scroll_left,
		cursor: editor_store.cursor,
		code_block_heights: editor_service.get_code_block_heights()
	});
	tab_store.set_cached_note(tab.id, note);
}
