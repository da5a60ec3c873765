import { toast } from 'svelte-sonner';
import { document_kind, is_draft_path } from '$shared/paths';
import { reveal_label } from '$shared/platform';
import { ACTION_IDS } from '../core/action_ids';
import { bring_active_tab_into_editor, settle_left_tab, show_tab } from './show_tab';
import { is_tab_id, tab_of, type TabActionsContext } from './tab_actions_context';
import { register_tab_close_actions } from './tab_close_actions';

export type { TabActionsContext } from './tab_actions_context';

/** Showing a tab: by id, by number, the next or previous one, the last used. */
function register_tab_show_actions(context: TabActionsContext): void {
	const { registry, tab_store } = context;
	const show = (id: string) => show_tab(context, id);
	const has_tabs = () => tab_store.has_tabs;

	registry.register({
		id: ACTION_IDS.tab_activate,
		label: 'Activate Tab',
		when: has_tabs,
		execute: async (id) => {
			if (tab_of(context, id) !== null && tab_store.active_tab_id !== id) await show(id as string);
		}
	});

	registry.register({
		id: ACTION_IDS.tab_activate_by_index,
		label: 'Switch to Tab by Number',
		when: has_tabs,
		execute: async (index) => {
			const tab = typeof index === 'number' ? tab_store.tabs[index] : undefined;
			if (tab !== undefined && tab.note_path !== tab_store.active_tab_id) await show(tab.note_path);
		}
	});

	const step = (by: number) => async () => {
		const tabs = tab_store.tabs;
		if (tabs.length < 2) return;
		const index = tab_store.active_tab_index;
		const next = tabs[(index + by + tabs.length) % tabs.length];
		await show(next.note_path);
	};
	registry.register({
		id: ACTION_IDS.tab_next,
		label: 'Next Tab',
		when: () => tab_store.tabs.length > 1,
		execute: step(1)
	});
	registry.register({
		id: ACTION_IDS.tab_prev,
		label: 'Previous Tab',
		when: () => tab_store.tabs.length > 1,
		execute: step(-1)
	});

	registry.register({
		id: ACTION_IDS.tab_go_to_last_used,
		label: 'Go to Last Used Tab',
		when: () => tab_store.mru_previous_tab_id !== null,
		execute: async () => {
			const id = tab_store.mru_previous_tab_id;
			if (id !== null) await show(id);
		}
	});
}

/** Bringing back the most recently closed tab, with its view and an unsaved draft's text. */
function register_tab_reopen_action(context: TabActionsContext): void {
	const { registry, tab_store, editor_store } = context;

	registry.register({
		id: ACTION_IDS.tab_reopen_closed,
		label: 'Reopen Closed Tab',
		shortcut: 'CmdOrCtrl+Shift+T',
		when: () => tab_store.closed_tab_history.length > 0,
		execute: async () => {
			const entry = tab_store.pop_closed_history();
			if (entry === null) return;
			settle_left_tab(context);
			const tab = tab_store.open_tab(entry.note_path, entry.title);
			if (entry.cursor !== null || entry.scroll_top > 0 || entry.code_block_heights.length > 0) {
				tab_store.set_snapshot(tab.note_path, {
					scroll_top: entry.scroll_top,
					scroll_left: entry.scroll_left,
					cursor: entry.cursor,
					code_block_heights: entry.code_block_heights
				});
			}
			if (entry.draft_note !== null) {
				editor_store.set_open_note(entry.draft_note);
				tab_store.set_cached_note(tab.note_path, entry.draft_note);
				tab_store.set_dirty(tab.note_path, entry.draft_note.is_dirty);
				return;
			}
			await bring_active_tab_into_editor(context);
		}
	});
}

/** Pinning and moving tabs within the strip. */
function register_tab_arrange_actions(context: TabActionsContext): void {
	const { registry, tab_store } = context;

	registry.register({
		id: ACTION_IDS.tab_pin,
		label: 'Pin Tab',
		execute: (id) => {
			if (is_tab_id(id)) tab_store.pin_tab(id);
		}
	});
	registry.register({
		id: ACTION_IDS.tab_unpin,
		label: 'Unpin Tab',
		execute: (id) => {
			if (is_tab_id(id)) tab_store.unpin_tab(id);
		}
	});
	registry.register({
		id: ACTION_IDS.tab_move_left,
		label: 'Move Tab Left',
		shortcut: 'CmdOrCtrl+Alt+Left',
		when: () => tab_store.active_tab !== null,
		execute: () => {
			if (tab_store.active_tab_id !== null) tab_store.move_tab_left(tab_store.active_tab_id);
		}
	});
	registry.register({
		id: ACTION_IDS.tab_move_right,
		label: 'Move Tab Right',
		shortcut: 'CmdOrCtrl+Alt+Right',
		when: () => tab_store.active_tab !== null,
		execute: () => {
			if (tab_store.active_tab_id !== null) tab_store.move_tab_right(tab_store.active_tab_id);
		}
	});
}

/** A tab's file: copying its path, revealing it in the file tree or the file manager. */
function register_tab_path_actions(context: TabActionsContext): void {
	const { registry, tab_store } = context;

	registry.register({
		id: ACTION_IDS.tab_copy_path,
		label: 'Copy File Path',
		execute: async (id) => {
			const tab = tab_of(context, id);
			if (tab === null) return;
			try {
				await context.clipboard_service.copy_text(tab.note_path);
				toast.success('Path copied');
			} catch {
				toast.error('Failed to copy path');
			}
		}
	});

	registry.register({
		id: ACTION_IDS.tab_reveal_in_tree,
		label: 'Reveal in File Tree',
		execute: async (id) => {
			const tab = tab_of(context, id);
			if (tab !== null && document_kind(tab.note_path) !== 'file') {
				await registry.execute(ACTION_IDS.filetree_reveal_note, { note_path: tab.note_path });
			}
		}
	});

	registry.register({
		id: ACTION_IDS.tab_reveal_in_file_manager,
		label: reveal_label,
		execute: async (id) => {
			const tab = id === undefined ? tab_store.active_tab : tab_of(context, id);
			if (tab === null) {
				toast.info('Open a document to reveal it');
				return;
			}
			if (is_draft_path(tab.note_path)) {
				toast.info('Save the document to reveal it');
				return;
			}
			await registry.execute(ACTION_IDS.shell_reveal_path, tab.note_path);
		}
	});
}

/** Activating, cycling, closing (with the unsaved-changes question), reopening and arranging tabs. */
export function register_tab_actions(context: TabActionsContext): void {
	register_tab_show_actions(context);
	register_tab_close_actions(context);
	register_tab_reopen_action(context);
	register_tab_arrange_actions(context);
	register_tab_path_actions(context);
}
