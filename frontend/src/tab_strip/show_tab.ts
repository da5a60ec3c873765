import { create_logger } from '$shared/logger';
import { error_text } from '$shared/errors';
import { document_kind, note_parent_path } from '$shared/paths';
import type { EditorStore } from '../editor/editor_store.svelte';
import { capture_active_tab, type ActiveTabCaptureInput } from '../tabs/capture_active_tab';
import type { TabStore } from '../tabs/tab_store.svelte';

const log = create_logger('tab_actions');

/** What showing a tab uses of the window. */
export interface TabShowInput {
	tab_store: TabStore;
	editor_store: EditorStore;
	ui_store: { clear_selected_items(): void; set_selected_folder_path(path: string): void };
	/**
	 * `hold_keys`: the pane on screen stops taking keys until the next one shows; `release_keys`:
	 * it takes them back when no switch follows.
	 */
	editor_service: ActiveTabCaptureInput['editor_service'] & { hold_keys?(): void; release_keys?(): void };
	note_service: {
		open_note(path: string): Promise<{ status: string; selected_folder_path?: string | null }>;
	};
	/**
	 * Keeps the tab being left as the editor shows it and saves it when autosave is on; without it
	 * the tab's view state and text are captured only.
	 */
	settle_left_tab?: () => Promise<void>;
}

/** Captures the tab being left at once; its flush and save on leave run afterwards. */
export function settle_left_tab(input: TabShowInput): void {
	if (input.tab_store.active_tab === null) return;
	if (input.settle_left_tab === undefined) {
		capture_active_tab(input);
		return;
	}
	input
		.settle_left_tab()
		.catch((error: unknown) => log.error('Settling the left tab failed', { error: error_text(error) }));
}

/** Brings the active tab into the editor: from its cached text, else read from disk. */
export async function bring_active_tab_into_editor(input: TabShowInput): Promise<void> {
	const { tab_store, editor_store, ui_store, note_service } = input;
	const tab = tab_store.active_tab;
	if (tab === null) {
		editor_store.clear_open_note();
		return;
	}
	if (editor_store.open_note?.meta.path === tab.note_path) return;
	ui_store.clear_selected_items();
	const cached = tab_store.get_cached_note(tab.note_path);
	const folder = document_kind(tab.note_path) === 'file' ? null : note_parent_path(tab.note_path);
	if (cached !== null) {
		editor_store.set_open_note(cached);
		if (folder !== null) ui_store.set_selected_folder_path(folder);
		return;
	}
	const result = await note_service.open_note(tab.note_path);
	if (result.status !== 'opened') return;
	if (result.selected_folder_path != null) ui_store.set_selected_folder_path(result.selected_folder_path);
	const opened = editor_store.open_note;
	// The tab may have closed or another one been shown while the note was read.
	const still = tab_store.find_tab_by_path(tab.note_path);
	if (opened !== null && still !== null && opened.meta.path === tab.note_path)
		tab_store.set_cached_note(still.note_path, opened);
}

/** Leaves the active tab and shows the given one. */
export async function show_tab(input: TabShowInput, id: string): Promise<void> {
	if (input.tab_store.find_tab_by_path(id) === null) return;
	input.editor_service.hold_keys?.();
	settle_left_tab(input);
	input.tab_store.activate_tab(id);
	await bring_active_tab_into_editor(input);
}
