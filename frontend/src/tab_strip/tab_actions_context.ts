// What the tab actions are given: the stores, the services and the registry they register in.
import type { ActionRegistry } from '../core/action_registry';
import type { TabCloseConfirm } from '../core/ui_dialogs';
import type { OpenNote } from '../editor/editor_types';
import type { Tab } from '../tabs/tab_types';
import type { TabShowInput } from './show_tab';

export interface TabActionsContext extends TabShowInput {
	registry: ActionRegistry;
	ui_store: TabShowInput['ui_store'] & { tab_close_confirm: TabCloseConfirm };
	editor_service: TabShowInput['editor_service'] & { close_buffer(note_path: string): void };
	note_service: TabShowInput['note_service'] & {
		save_note(): Promise<{ status: string }>;
		/** A tab that is not on screen, written with the same modification-time check as autosave. */
		write_background_note(note: OpenNote): Promise<{ status: string }>;
		skip_mtime_guard(note_id: string): void;
	};
	clipboard_service: { copy_text(text: string): Promise<void> };
}

export const is_tab_id = (value: unknown): value is string => typeof value === 'string' && value !== '';

export function tab_of(context: TabActionsContext, id: unknown): Tab | null {
	return is_tab_id(id) ? context.tab_store.find_tab_by_path(id) : null;
}
