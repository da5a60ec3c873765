// Closing tabs: one, the others, those to the right or all, and the question about unsaved ones
// that a close asks tab by tab ("Save", "Don't Save", "Cancel", optionally for all remaining).
import { is_draft_path } from '$shared/paths';
import { ACTION_IDS } from '../core/action_ids';
import { closed_tab_close_confirm, tab_close_question, type TabCloseMode } from '../core/ui_dialogs';
import { note_requires_save } from '../documents/document_naming';
import type { OpenNote } from '../editor/editor_types';
import { capture_active_tab } from '../tabs/capture_active_tab';
import type { ClosedTabEntry, Tab } from '../tabs/tab_types';
import { bring_active_tab_into_editor } from './show_tab';
import { tab_of, type TabActionsContext } from './tab_actions_context';

type CloseSave = 'saved' | 'failed' | 'needs_path';

/** The close flow's steps, sharing the context they were made for. */
function close_flow(context: TabActionsContext) {
	const { registry, tab_store, editor_store, ui_store, editor_service, note_service } = context;

	const history_entry = (tab: Tab): ClosedTabEntry => {
		const snapshot = tab_store.get_snapshot(tab.note_path);
		let draft: OpenNote | null = null;
		if (is_draft_path(tab.note_path)) {
			const open = editor_store.open_note;
			const held =
				tab_store.get_cached_note(tab.note_path) ??
				(tab_store.active_tab_id === tab.note_path && open?.meta.path === tab.note_path ? open : null);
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
		const was_active = tab_store.active_tab_id === tab.note_path;
		// Only the view state: a tab closed without saving must not be saved on its way out.
		if (was_active) capture_active_tab(context);
		tab_store.push_closed_history(history_entry(tab));
		tab_store.close_tab(tab.note_path);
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
		if (mode === 'other') return tabs.filter((tab) => tab.note_path !== keep && !tab.is_pinned);
		if (mode === 'right') {
			const index = tabs.findIndex((tab) => tab.note_path === keep);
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
			for (const tab of closing) tab_store.set_dirty(tab.note_path, false);
			await registry.execute(ACTION_IDS.app_confirm_close_window);
			return;
		}
		if (closing.some((tab) => tab.note_path === tab_store.active_tab_id)) capture_active_tab(context);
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
		if (tab_store.active_tab_id === tab.note_path) {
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
		const cached = tab_store.get_cached_note(tab.note_path);
		if (cached === null) return 'failed';
		if (is_draft_path(tab.note_path)) {
			tab_store.activate_tab(tab.note_path);
			editor_store.set_open_note(cached);
			return 'needs_path';
		}
		if (conflicted) tab_store.clear_conflict(tab.note_path);
		// Without a known time the write goes unguarded: the user chose to replace the changed file.
		const writing = conflicted ? { ...cached, meta: { ...cached.meta, mtime_ms: 0 } } : cached;
		const result = await note_service.write_background_note(writing);
		if (result.status !== 'saved' && conflicted) tab_store.mark_conflict(tab.note_path);
		if (result.status !== 'saved') return 'failed';
		tab_store.set_dirty(tab.note_path, false);
		const saved = tab_store.get_cached_note(tab.note_path) ?? cached;
		tab_store.set_cached_note(tab.note_path, { ...saved, is_dirty: false });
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
			tab_id: next.note_path,
			tab_title: next.title,
			pending_dirty_tab_ids: rest.map((tab) => tab.note_path),
			apply_to_all: false
		};
	};

	return { close_one, ask, start_close, save_for_close, request_path, ask_next, finish_close };
}

export function register_tab_close_actions(context: TabActionsContext): void {
	const { registry, tab_store, ui_store } = context;
	const { close_one, ask, start_close, save_for_close, request_path, ask_next, finish_close } = close_flow(context);

	registry.register({
		id: ACTION_IDS.tab_close,
		label: 'Close Tab',
		shortcut: 'CmdOrCtrl+W',
		execute: async (id) => {
			if (id === undefined && !tab_store.has_tabs) {
				await registry.execute(ACTION_IDS.app_close_window);
				return;
			}
			const tab = id === undefined ? tab_store.active_tab : tab_of(context, id);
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
			if (tab_of(context, id) !== null) await start_close('other', id as string);
		}
	});

	registry.register({
		id: ACTION_IDS.tab_close_right,
		label: 'Close Tabs to the Right',
		execute: async (id) => {
			if (tab_of(context, id) !== null) await start_close('right', id as string);
		}
	});

	registry.register({
		id: ACTION_IDS.tab_close_all,
		label: 'Close All Tabs',
		execute: () => start_close('all', null)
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
