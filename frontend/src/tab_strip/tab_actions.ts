import { toast } from 'svelte-sonner';
import { is_absolute_path, is_draft_path } from '$shared/paths';
import { reveal_label } from '$shared/platform';
import type { ActionRegistry } from '../core/action_registry';
import { ACTION_IDS } from '../core/action_ids';
import {
	closed_tab_close_confirm,
	tab_close_question,
	type TabCloseConfirm,
	type TabCloseMode
} from '../core/ui_dialogs';
import { note_requires_save } from '../documents/document_naming';
import type { OpenNote } from '../editor/editor_types';
import { capture_active_tab } from '../tabs/capture_active_tab';
import type { ClosedTabEntry, Tab } from '../tabs/tab_types';
import { bring_active_tab_into_editor, settle_left_tab, show_tab, type TabShowInput } from './show_tab';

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

type CloseSave = 'saved' | 'failed' | 'needs_path';

const is_tab_id = (value: unknown): value is string => typeof value === 'string' && value !== '';

/** Activating, cycling, closing (with the unsaved-changes question), reopening and arranging tabs. */
export function register_tab_actions(context: TabActionsContext): void {
	const { registry, tab_store, editor_store, ui_store, editor_service, note_service } = context;
	const show = (id: string) => show_tab(context, id);
	const has_tabs = () => tab_store.has_tabs;
	const tab_of = (id: unknown): Tab | null => (is_tab_id(id) ? tab_store.find_tab_by_path(id) : null);

	const history_entry = (tab: Tab): ClosedTabEntry => {
		const snapshot = tab_store.get_snapshot(tab.id);
		let draft: OpenNote | null = null;
		if (is_draft_path(tab.note_path)) {
			const open = editor_store.open_note;
			const held =
				tab_store.get_cached_note(tab.id) ??
				(tab_store.active_tab_id === tab.id && open?.meta.path === tab.note_path ? open : null);
			if (held !== null) draft = { ...held, is_dirty: note_requires_save(held) };
		}
		return {
			note_path: tab.note_path,
			title: tab.title,
			scroll_top: snapshot?.scroll_top ?? 0,
			scroll_left: snapshot?.scroll_left ?? 0,
			cursor: snapshot?.cursor ?? null,
			code_block_heights: snapshot?.code_block_heights ?? [],
			draft_note: draft
		};
	};

	const close_one = async (tab: Tab) => {
		const was_active = tab_store.active_tab_id === tab.id;
		// Only the view state: a tab closed without saving must not be saved on its way out.
		if (was_active) capture_active_tab(context);
		tab_store.push_closed_history(history_entry(tab));
		tab_store.close_tab(tab.id);
		editor_service.close_buffer(tab.note_path);
		if (was_active) await bring_active_tab_into_editor(context);
	};

	const ask = (dirty: Tab[], mode: TabCloseMode, keep_tab_id: string | null) => {
		ui_store.tab_close_confirm = tab_close_question(dirty, mode, keep_tab_id);
	};

	const closing_for = (mode: TabCloseMode, keep: string | null): Tab[] => {
		const tabs = tab_store.tabs;
		if (mode === 'all' || mode === 'window') return [...tabs];
		if (keep === null) return [];
		if (mode === 'other') return tabs.filter((tab) => tab.id !== keep && !tab.is_pinned);
		if (mode === 'right') {
			const index = tabs.findIndex((tab) => tab.id === keep);
			return index < 0 ? [] : tabs.slice(index + 1).filter((tab) => !tab.is_pinned);
		}
		return [];
	};

	/** Closes the tabs of a many-tab close once nothing unsaved stands in the way. */
	const finish_close = async (mode: TabCloseMode, keep: string | null) => {
		const closing = closing_for(mode, keep);
		// Their text goes only now: a close cancelled later leaves them unsaved, as they are.
		for (const id of ui_store.tab_close_confirm.discarded_tab_ids) tab_store.set_dirty(id, false);
		ui_store.tab_close_confirm = closed_tab_close_confirm();
		if (mode === 'single') return;
		// In the same turn as the question closes, so the window never looks idle in between. Every
		// tab was answered for: one saved may still wait for its clean mark, and must not be asked
		// about again.
		if (mode === 'window') {
			for (const tab of closing) tab_store.set_dirty(tab.id, false);
			await registry.execute(ACTION_IDS.app_confirm_close_window);
			return;
		}
		if (closing.some((tab) => tab.id === tab_store.active_tab_id)) capture_active_tab(context);
		for (const tab of closing) tab_store.push_closed_history(history_entry(tab));
		if (mode === 'all') {
			tab_store.close_all_tabs();
			editor_store.clear_open_note();
		} else {
			if (mode === 'other') tab_store.close_other_tabs(keep!);
			else tab_store.close_tabs_to_right(keep!);
			await bring_active_tab_into_editor(context);
		}
		for (const tab of closing) editor_service.close_buffer(tab.note_path);
	};

	const start_close = async (mode: Exclude<TabCloseMode, 'single'>, keep: string | null) => {
		const closing = closing_for(mode, keep);
		const dirty = closing.filter((tab) => tab.is_dirty);
		if (dirty.length > 0) ask(dirty, mode, keep);
		else await finish_close(mode, keep);
	};

	/**
	 * Saves a tab the close dialog asked about. A tab whose file changed on disk is written over
	 * that change only when it is the one the dialog names (`chosen`), which tells the user so; a
	 * conflicted tab reached through "Apply to remaining" stops the close and is asked about.
	 */
	const save_for_close = async (id: string, chosen: boolean): Promise<CloseSave> => {
		const tab = tab_store.find_tab_by_path(id);
		if (tab === null) return 'failed';
		if (!tab.is_dirty) return 'saved';
		const conflicted = tab_store.has_conflict(tab.note_path);
		if (conflicted && !chosen) return 'failed';
		if (tab_store.active_tab_id === tab.id) {
			const open = editor_store.open_note;
			if (open !== null && is_draft_path(open.meta.path)) return 'needs_path';
			if (conflicted) {
				tab_store.clear_conflict(tab.note_path);
				note_service.skip_mtime_guard(tab.note_path);
			}
			const result = await note_service.save_note();
			if (result.status === 'saved') return 'saved';
			if (conflicted) tab_store.mark_conflict(tab.note_path);
			return 'failed';
		}
		const cached = tab_store.get_cached_note(tab.id);
		if (cached === null) return 'failed';
		if (is_draft_path(tab.note_path)) {
			tab_store.activate_tab(tab.id);
			editor_store.set_open_note(cached);
			return 'needs_path';
		}
		if (conflicted) tab_store.clear_conflict(tab.note_path);
		// Without a known time the write goes unguarded: the user chose to replace the changed file.
		const writing = conflicted ? { ...cached, meta: { ...cached.meta, mtime_ms: 0 } } : cached;
		const result = await note_service.write_background_note(writing);
		if (result.status !== 'saved' && conflicted) tab_store.mark_conflict(tab.note_path);
		if (result.status !== 'saved') return 'failed';
		tab_store.set_dirty(tab.id, false);
		const saved = tab_store.get_cached_note(tab.id) ?? cached;
		tab_store.set_cached_note(tab.id, { ...saved, is_dirty: false });
		return 'saved';
	};

	const request_path = async () => {
		ui_store.tab_close_confirm = { ...ui_store.tab_close_confirm, open: false };
		await registry.execute(ACTION_IDS.note_request_save, { source: 'tab_close' });
	};

	/** Asks about the next pending tab, or finishes the close when none is left. */
	const ask_next = async () => {
		const state = ui_store.tab_close_confirm;
		const pending = state.pending_dirty_tab_ids
			.map((id) => tab_store.find_tab_by_path(id))
			.filter((tab): tab is Tab => tab !== null);
		if (pending.length === 0) {
			await finish_close(state.close_mode, state.keep_tab_id);
			return;
		}
		const [next, ...rest] = pending;
		ui_store.tab_close_confirm = {
			...state,
			open: true,
			tab_id: next.id,
			tab_title: next.title,
			pending_dirty_tab_ids: rest.map((tab) => tab.id),
			apply_to_all: false
		};
	};

	registry.register({
		id: ACTION_IDS.tab_activate,
		label: 'Activate Tab',
		when: has_tabs,
		execute: async (id) => {
			if (tab_of(id) !== null && tab_store.active_tab_id !== id) await show(id as string);
		}
	});

	registry.register({
		id: ACTION_IDS.tab_activate_by_index,
		label: 'Switch to Tab by Number',
		when: has_tabs,
		execute: async (index) => {
			const tab = typeof index === 'number' ? tab_store.tabs[index] : undefined;
			if (tab !== undefined && tab.id !== tab_store.active_tab_id) await show(tab.id);
		}
	});

	registry.register({
		id: ACTION_IDS.tab_close,
		label: 'Close Tab',
		shortcut: 'CmdOrCtrl+W',
		execute: async (id) => {
			if (id === undefined && !tab_store.has_tabs) {
				await registry.execute(ACTION_IDS.app_close_window);
				return;
			}
			const tab = id === undefined ? tab_store.active_tab : tab_of(id);
			if (tab === null) return;
			// The key and the menu leave a pinned tab alone; its own close button closes it.
			if (id === undefined && tab.is_pinned) return;
			if (tab.is_dirty) ask([tab], 'single', null);
			else await close_one(tab);
		}
	});

	registry.register({
		id: ACTION_IDS.tab_close_other,
		label: 'Close Other Tabs',
		when: () => tab_store.tabs.length > 1,
		execute: async (id) => {
			if (tab_of(id) !== null) await start_close('other', id as string);
		}
	});

	registry.register({
		id: ACTION_IDS.tab_close_right,
		label: 'Close Tabs to the Right',
		execute: async (id) => {
			if (tab_of(id) !== null) await start_close('right', id as string);
		}
	});

	registry.register({
		id: ACTION_IDS.tab_close_all,
		label: 'Close All Tabs',
		execute: () => start_close('all', null)
	});

	const step = (by: number) => async () => {
		const tabs = tab_store.tabs;
		if (tabs.length < 2) return;
		const index = tab_store.active_tab_index;
		const next = tabs[(index + by + tabs.length) % tabs.length];
		await show(next.id);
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
				tab_store.set_snapshot(tab.id, {
					scroll_top: entry.scroll_top,
					scroll_left: entry.scroll_left,
					cursor: entry.cursor,
					code_block_heights: entry.code_block_heights
				});
			}
			if (entry.draft_note !== null) {
				editor_store.set_open_note(entry.draft_note);
				tab_store.set_cached_note(tab.id, entry.draft_note);
				tab_store.set_dirty(tab.id, entry.draft_note.is_dirty);
				return;
			}
			await bring_active_tab_into_editor(context);
		}
	});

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

	registry.register({
		id: ACTION_IDS.tab_copy_path,
		label: 'Copy File Path',
		execute: async (id) => {
			const tab = tab_of(id);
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
			const tab = tab_of(id);
			if (tab !== null && !is_absolute_path(tab.note_path)) {
				await registry.execute(ACTION_IDS.filetree_reveal_note, { note_path: tab.note_path });
			}
		}
	});

	registry.register({
		id: ACTION_IDS.tab_reveal_in_file_manager,
		label: reveal_label,
		execute: async (id) => {
			const tab = id === undefined ? tab_store.active_tab : tab_of(id);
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

	registry.register({
		id: ACTION_IDS.tab_confirm_close_save,
		label: 'Save and Close Tab',
		execute: async () => {
			const state = ui_store.tab_close_confirm;
			if (state.tab_id === null) return;
			const outcome = await save_for_close(state.tab_id, true);
			if (outcome === 'failed') return;
			if (outcome === 'needs_path') {
				await request_path();
				return;
			}
			const asked = tab_store.find_tab_by_path(state.tab_id);
			if (state.close_mode === 'single') {
				ui_store.tab_close_confirm = closed_tab_close_confirm();
				if (asked !== null) await close_one(asked);
				return;
			}
			if (!state.apply_to_all) {
				await ask_next();
				return;
			}
			const pending = [...state.pending_dirty_tab_ids];
			for (const [index, id] of pending.entries()) {
				const result = await save_for_close(id, false);
				if (result === 'saved') continue;
				const tab = tab_store.find_tab_by_path(id);
				ui_store.tab_close_confirm = {
					...state,
					open: result === 'failed',
					tab_id: id,
					tab_title: tab?.title ?? '',
					pending_dirty_tab_ids: pending.slice(index + 1),
					apply_to_all: false
				};
				if (result === 'needs_path') await registry.execute(ACTION_IDS.note_request_save, { source: 'tab_close' });
				return;
			}
			await finish_close(state.close_mode, state.keep_tab_id);
		}
	});

	registry.register({
		id: ACTION_IDS.tab_confirm_close_discard,
		label: 'Discard and Close Tab',
		execute: async () => {
			const state = ui_store.tab_close_confirm;
			if (state.tab_id === null) return;
			if (state.close_mode === 'single') {
				tab_store.set_dirty(state.tab_id, false);
				ui_store.tab_close_confirm = closed_tab_close_confirm();
				const tab = tab_store.find_tab_by_path(state.tab_id);
				if (tab !== null) await close_one(tab);
				return;
			}
			const answered = state.apply_to_all ? [state.tab_id, ...state.pending_dirty_tab_ids] : [state.tab_id];
			ui_store.tab_close_confirm = { ...state, discarded_tab_ids: [...state.discarded_tab_ids, ...answered] };
			if (state.apply_to_all) await finish_close(state.close_mode, state.keep_tab_id);
			else await ask_next();
		}
	});

	registry.register({
		id: ACTION_IDS.tab_cancel_close,
		label: 'Cancel Close Tab',
		execute: () => {
			ui_store.tab_close_confirm = closed_tab_close_confirm();
		}
	});
}
