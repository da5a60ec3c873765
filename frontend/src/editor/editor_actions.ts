import { ACTION_IDS } from '../core/action_ids';
import type { ActionRegistry } from '../core/action_registry';
import type { OpenNote } from './editor_types';
import { view_state_for, type ActiveTabSnapshots } from './editor_reactors.svelte';
import type { EditorService } from './editor_service';

function is_open_note(value: unknown): value is OpenNote {
	if (typeof value !== 'object' || value === null) return false;
	const note = value as Partial<OpenNote>;
	return typeof note.markdown === 'string' && typeof note.buffer_id === 'string' && typeof note.meta === 'object';
}

export interface EditorActionsContext {
	registry: ActionRegistry;
	stores: { tab: ActiveTabSnapshots };
	services: {
		editor: Pick<
			EditorService,
			'mount' | 'unmount' | 'set_scroll_position' | 'restore_view_state' | 'reset_table_column_widths'
		>;
	};
}

/** The note editor view's mount and unmount of the editor host, and the table width reset. */
export function register_editor_actions({ registry, stores, services }: EditorActionsContext): void {
	const editor = services.editor;

	registry.register({
		id: ACTION_IDS.app_editor_mount,
		label: 'Editor Mount',
		execute: async (root, note) => {
			if (!(root instanceof HTMLElement) || !is_open_note(note)) return;
			await editor.mount({ root, note });
			const tabs = stores.tab;
			if (tabs.active_tab?.note_path !== note.meta.path) return;
			const view_state = view_state_for(tabs, note.meta.path);
			editor.set_scroll_position(view_state);
			editor.restore_view_state(view_state);
		}
	});
	registry.register({
		id: ACTION_IDS.app_editor_unmount,
		label: 'Editor Unmount',
		execute: () => editor.unmount()
	});
	registry.register({
		id: ACTION_IDS.editor_reset_table_column_widths,
		label: 'Reset Table Column Widths',
		execute: (position) => {
			if (typeof position === 'number' && Number.isInteger(position) && position >= 0) {
				editor.reset_table_column_widths(position);
			}
		}
	});
}
