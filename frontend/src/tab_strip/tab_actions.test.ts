import { beforeEach, describe, expect, it, vi } from 'vitest';
import { ActionRegistry } from '../core/action_registry';
import { ACTION_IDS } from '../core/action_ids';
import { UiStore } from '../core/ui_store.svelte';
import { tab_close_holds_window, tab_close_question } from '../core/ui_dialogs';
import { EditorStore } from '../editor/editor_store.svelte';
import type { OpenNote } from '../editor/editor_types';
import { TabStore } from '../tabs/tab_store.svelte';
import { register_tab_actions } from './tab_actions';

const toasts = vi.hoisted(() => ({ success: vi.fn(), error: vi.fn(), info: vi.fn() }));
vi.mock('svelte-sonner', () => ({ toast: toasts }));

const note = (path: string, markdown = `# ${path}`, is_dirty = false): OpenNote => ({
	meta: { id: path, path, name: path, title: path, mtime_ms: 3, size_bytes: 1 },
	markdown,
	buffer_id: path,
	is_dirty
});

/** A window whose files are read from `disk`; each open shows the note in the editor. */
function tab_window(paths: string[], disk: Record<string, string> = {}) {
	const registry = new ActionRegistry();
	const tab_store = new TabStore();
	const editor_store = new EditorStore();
	const ui_store = new UiStore();
	const note_service = {
		open_note: vi.fn(async (path: string) => {
			if (!(path in disk)) return { status: 'failed' };
			editor_store.set_open_note(note(path, disk[path]));
			return { status: 'opened', selected_folder_path: '' };
		}),
		save_note: vi.fn(async () => ({ status: 'saved' })),
		write_background_note: vi.fn(async (_note: OpenNote) => ({ status: 'saved' })),
		skip_mtime_guard: vi.fn()
	};
	const editor_service = {
		get_scroll_position: () => ({ scroll_top: 12, scroll_left: 0 }),
		get_code_block_heights: () => [],
		close_buffer: vi.fn()
	};
	const clipboard_service = { copy_text: vi.fn(async (_text: string) => {}) };
	register_tab_actions({
		registry,
		tab_store,
		editor_store,
		ui_store,
		editor_service,
		note_service,
		clipboard_service
	});
	for (const path of paths) {
		tab_store.open_tab(path, path.replace(/\.md$/, ''));
		disk[path] ??= `# ${path}`;
	}
	if (paths.length > 0) editor_store.set_open_note(note(paths.at(-1)!, disk[paths.at(-1)!]));
	const run = (id: string, ...args: unknown[]) => registry.execute(id, ...args);
	const ids = () => tab_store.tabs.map((tab) => tab.id);
	/** The tab's text typed but not saved, held in its cache as a background tab holds it. */
	const make_dirty = (path: string) => {
		tab_store.set_dirty(path, true);
		tab_store.set_cached_note(path, note(path, 'unsaved', true));
	};
	return {
		registry,
		tab_store,
		editor_store,
		ui_store,
		note_service,
		editor_service,
		clipboard_service,
		run,
		ids,
		make_dirty
	};
}

beforeEach(() => vi.clearAllMocks());

describe('tab actions: showing tabs', () => {
	it('cycles through the strip and goes back to the last used tab, showing each in the editor', async () => {
		const w = tab_window(['a.md', 'b.md', 'c.md']);
		await w.run(ACTION_IDS.tab_next);
		expect(w.editor_store.open_note?.meta.path).toBe('a.md');
		await w.run(ACTION_IDS.tab_prev);
		expect(w.tab_store.active_tab_id).toBe('c.md');
		await w.run(ACTION_IDS.tab_activate_by_index, 1);
		expect(w.editor_store.open_note?.meta.path).toBe('b.md');
		await w.run(ACTION_IDS.tab_go_to_last_used);
		expect(w.tab_store.active_tab_id).toBe('c.md');
		// Shown again from what the tab kept, without reading the file.
		expect(w.note_service.open_note.mock.calls.map(([path]) => path)).toEqual(['a.md', 'b.md']);
		expect(w.tab_store.get_snapshot('b.md')?.scroll_top).toBe(12);
	});

	it('leaves a tab whose file cannot be read in place', async () => {
		const w = tab_window(['a.md', 'gone.md']);
		w.editor_store.set_open_note(note('a.md'));
		w.tab_store.activate_tab('a.md');
		w.note_service.open_note.mockResolvedValueOnce({ status: 'failed' });
		await w.run(ACTION_IDS.tab_activate, 'gone.md');
		expect(w.ids()).toEqual(['a.md', 'gone.md']);
		expect(w.tab_store.active_tab_id).toBe('gone.md');
	});
});

describe('tab actions: closing', () => {
	it('closes with the key, never a pinned tab, and the window when no tab is left', async () => {
		const w = tab_window(['a.md', 'b.md']);
		const close_window = vi.fn();
		w.registry.register({ id: ACTION_IDS.app_close_window, label: 'Close Window', execute: close_window });
		w.tab_store.pin_tab('b.md');
		await w.run(ACTION_IDS.tab_close);
		expect(w.ids()).toEqual(['b.md', 'a.md']);
		await w.run(ACTION_IDS.tab_close, 'b.md');
		expect(w.ids()).toEqual(['a.md']);
		expect(w.editor_service.close_buffer).toHaveBeenCalledWith('b.md');
		expect(w.editor_store.open_note?.meta.path).toBe('a.md');
		await w.run(ACTION_IDS.tab_close);
		expect(w.editor_store.open_note).toBeNull();
		await w.run(ACTION_IDS.tab_close);
		expect(close_window).toHaveBeenCalledTimes(1);
		// Both went to the history; the newest comes back first, read from disk.
		await w.run(ACTION_IDS.tab_reopen_closed);
		expect(w.ids()).toEqual(['a.md']);
		expect(w.editor_store.open_note?.meta.path).toBe('a.md');
	});

	it('asks about each dirty tab of a close of the others and keeps the pinned ones', async () => {
		const w = tab_window(['p.md', 'a.md', 'b.md', 'c.md', 'keep.md']);
		w.tab_store.pin_tab('p.md');
		w.make_dirty('a.md');
		w.make_dirty('c.md');
		await w.run(ACTION_IDS.tab_close_other, 'keep.md');
		expect(w.ui_store.tab_close_confirm).toMatchObject({
			open: true,
			tab_id: 'a.md',
			tab_title: 'a',
			pending_dirty_tab_ids: ['c.md'],
			close_mode: 'other',
			keep_tab_id: 'keep.md'
		});
		await w.run(ACTION_IDS.tab_confirm_close_discard);
		expect(w.ui_store.tab_close_confirm).toMatchObject({ open: true, tab_id: 'c.md', pending_dirty_tab_ids: [] });
		expect(w.ids()).toHaveLength(5);
		await w.run(ACTION_IDS.tab_confirm_close_discard);
		expect(w.ids()).toEqual(['p.md', 'keep.md']);
		expect(w.ui_store.tab_close_confirm.open).toBe(false);
		expect(w.note_service.write_background_note).not.toHaveBeenCalled();
	});

	it('a close of the others cancelled after "Don\'t Save" leaves every open tab with its text and unsaved mark', async () => {
		const cancel = ACTION_IDS.tab_cancel_close;
		const discard = ACTION_IDS.tab_confirm_close_discard;
		const cases: { answers: string[]; apply_to_all?: boolean }[] = [
			{ answers: [discard, cancel] },
			{ answers: [cancel] },
			{ answers: [discard], apply_to_all: true }
		];
		for (const { answers, apply_to_all = false } of cases) {
			const w = tab_window(['a.md', 'b.md', 'c.md', 'd.md']);
			w.make_dirty('b.md');
			w.make_dirty('d.md');
			w.tab_store.activate_tab('a.md');
			await w.run(ACTION_IDS.tab_close_other, 'a.md');
			if (apply_to_all) w.ui_store.tab_close_confirm = { ...w.ui_store.tab_close_confirm, apply_to_all };
			for (const answer of answers) await w.run(answer);
			const what = answers.join() + (apply_to_all ? ' to all' : '');
			const open = w.ids().filter((id) => id !== 'a.md');
			expect(open, what).toEqual(answers.includes(cancel) ? ['b.md', 'c.md', 'd.md'] : []);
			for (const id of open.filter((id) => id !== 'c.md')) {
				expect(w.tab_store.is_note_path_dirty(id), `${what}: ${id}`).toBe(true);
				expect(w.tab_store.get_cached_note(id)?.markdown, `${what}: ${id}`).toBe('unsaved');
			}
			expect(w.note_service.write_background_note, what).not.toHaveBeenCalled();
			vi.clearAllMocks();
		}
	});

	it('with Apply to remaining and Save, stops at the first tab that fails to save and closes nothing', async () => {
		const w = tab_window(['a.md', 'b.md', 'c.md']);
		w.make_dirty('a.md');
		w.make_dirty('b.md');
		w.tab_store.activate_tab('c.md');
		await w.run(ACTION_IDS.tab_close_all);
		w.ui_store.tab_close_confirm = { ...w.ui_store.tab_close_confirm, apply_to_all: true };
		w.note_service.write_background_note
			.mockResolvedValueOnce({ status: 'saved' })
			.mockResolvedValueOnce({ status: 'conflict' });
		await w.run(ACTION_IDS.tab_confirm_close_save);
		expect(w.ids()).toEqual(['a.md', 'b.md', 'c.md']);
		expect(w.tab_store.is_note_path_dirty('a.md')).toBe(false);
		expect(w.ui_store.tab_close_confirm).toMatchObject({ open: true, tab_id: 'b.md', apply_to_all: false });
		// The background tabs went through the guarded write with their cached text.
		expect(w.note_service.write_background_note.mock.calls.map(([n]) => [n.meta.path, n.markdown])).toEqual([
			['a.md', 'unsaved'],
			['b.md', 'unsaved']
		]);
		await w.run(ACTION_IDS.tab_confirm_close_save);
		expect(w.ids()).toEqual([]);
		expect(w.editor_store.open_note).toBeNull();
	});

	it('for a closing window: each answer ends in the window close or keeps the window, its tabs and text', async () => {
		const save = ACTION_IDS.tab_confirm_close_save;
		const discard = ACTION_IDS.tab_confirm_close_discard;
		const cancel = ACTION_IDS.tab_cancel_close;
		const cases: { answers: string[]; written: string[]; closed: boolean }[] = [
			{ answers: [save, save, save], written: ['a.md', 'b.md'], closed: true },
			{ answers: [discard, discard, discard], written: [], closed: true },
			{ answers: [save, discard, save], written: ['a.md'], closed: true },
			{ answers: [save, cancel], written: ['a.md'], closed: false },
			{ answers: [cancel], written: [], closed: false }
		];
		for (const { answers, written, closed } of cases) {
			const w = tab_window(['a.md', 'b.md', 'c.md']);
			w.make_dirty('a.md');
			w.make_dirty('b.md');
			// The active tab is saved through the editor, whose clean mark reaches the tab later.
			w.tab_store.set_dirty('c.md', true);
			w.tab_store.activate_tab('c.md');
			// The window close sees the question gone and its own close begun in one turn.
			const seen: [boolean, string, number][] = [];
			w.registry.register({
				id: ACTION_IDS.app_confirm_close_window,
				label: 'Confirm Close Window',
				execute: () =>
					void seen.push([
						w.ui_store.tab_close_confirm.open,
						w.ui_store.tab_close_confirm.close_mode,
						w.tab_store.get_dirty_tabs().length
					])
			});
			w.ui_store.tab_close_confirm = tab_close_question(w.tab_store.get_dirty_tabs(), 'window', null);
			for (const answer of answers) await w.run(answer);
			const what = answers.join();
			expect(
				w.note_service.write_background_note.mock.calls.map(([n]) => n.meta.path),
				what
			).toEqual(written);
			expect(seen, what).toEqual(closed ? [[false, 'single', 0]] : []);
			expect(w.ids(), what).toEqual(['a.md', 'b.md', 'c.md']);
			expect(tab_close_holds_window(w.ui_store.tab_close_confirm), what).toBe(false);
			if (!closed) expect(w.tab_store.get_cached_note('b.md')?.markdown, what).toBe('unsaved');
			vi.clearAllMocks();
		}
	});

	it('overrides the time guard only when saving a conflicted active tab the user chose to save', async () => {
		const w = tab_window(['a.md']);
		w.tab_store.set_dirty('a.md', true);
		w.tab_store.mark_conflict('a.md');
		await w.run(ACTION_IDS.tab_close);
		await w.run(ACTION_IDS.tab_confirm_close_save);
		expect(w.note_service.skip_mtime_guard).toHaveBeenCalledWith('a.md');
		expect(w.note_service.save_note).toHaveBeenCalledTimes(1);
		expect(w.ids()).toEqual([]);
	});

	it('writes over a file changed on disk only for the tab the dialog names, and asks about one it reaches on its own', async () => {
		const w = tab_window(['a.md', 'b.md', 'c.md']);
		w.make_dirty('a.md');
		w.make_dirty('b.md');
		w.tab_store.mark_conflict('b.md');
		w.tab_store.activate_tab('c.md');
		await w.run(ACTION_IDS.tab_close_all);
		w.ui_store.tab_close_confirm = { ...w.ui_store.tab_close_confirm, apply_to_all: true };
		await w.run(ACTION_IDS.tab_confirm_close_save);
		// a.md went through the guarded write; b.md stopped the close and is asked about, unwritten.
		expect(w.note_service.write_background_note.mock.calls.map(([n]) => n.meta.path)).toEqual(['a.md']);
		expect(w.ui_store.tab_close_confirm).toMatchObject({ open: true, tab_id: 'b.md' });
		expect(w.tab_store.has_conflict('b.md')).toBe(true);
		// Saving it now is the user's choice: written without the time check.
		await w.run(ACTION_IDS.tab_confirm_close_save);
		expect(w.note_service.write_background_note.mock.calls.at(-1)?.[0].meta).toMatchObject({
			path: 'b.md',
			mtime_ms: 0
		});
		expect(w.ids()).toEqual([]);
	});

	it('keeps the conflict mark when the chosen save fails', async () => {
		const w = tab_window(['a.md']);
		w.tab_store.set_dirty('a.md', true);
		w.tab_store.mark_conflict('a.md');
		w.note_service.save_note.mockResolvedValueOnce({ status: 'failed' });
		await w.run(ACTION_IDS.tab_close);
		await w.run(ACTION_IDS.tab_confirm_close_save);
		expect(w.ids()).toEqual(['a.md']);
		expect(w.tab_store.has_conflict('a.md')).toBe(true);
	});

	it('asks for a file name for a dirty draft, and keeps the tab when the user cancels', async () => {
		const w = tab_window(['draft:1:Untitled']);
		const request_save = vi.fn();
		w.registry.register({ id: ACTION_IDS.note_request_save, label: 'Save', execute: request_save });
		w.tab_store.set_dirty('draft:1:Untitled', true);
		await w.run(ACTION_IDS.tab_close);
		await w.run(ACTION_IDS.tab_confirm_close_save);
		expect(request_save).toHaveBeenCalledWith({ source: 'tab_close' });
		expect(w.ui_store.tab_close_confirm).toMatchObject({ open: false, tab_id: 'draft:1:Untitled' });
		await w.run(ACTION_IDS.tab_cancel_close);
		expect(w.ids()).toEqual(['draft:1:Untitled']);
	});

	it('reopens a closed draft with its text and dirty state, without reading a file', async () => {
		const w = tab_window(['a.md', 'draft:1:Idea']);
		w.editor_store.set_open_note(note('draft:1:Idea', 'an idea'));
		await w.run(ACTION_IDS.tab_close, 'draft:1:Idea');
		expect(w.ids()).toEqual(['a.md']);
		w.note_service.open_note.mockClear();
		await w.run(ACTION_IDS.tab_reopen_closed);
		expect(w.editor_store.open_note?.markdown).toBe('an idea');
		expect(w.tab_store.active_tab).toMatchObject({ id: 'draft:1:Idea', is_dirty: true });
		expect(w.note_service.open_note).not.toHaveBeenCalled();
	});
});

describe('tab actions: paths', () => {
	it('copies the stored path and says whether it worked', async () => {
		const w = tab_window(['notes/a.md']);
		await w.run(ACTION_IDS.tab_copy_path, 'notes/a.md');
		expect(w.clipboard_service.copy_text).toHaveBeenCalledWith('notes/a.md');
		expect(toasts.success).toHaveBeenCalledWith('Path copied');
		w.clipboard_service.copy_text.mockRejectedValueOnce(new Error('no clipboard'));
		await w.run(ACTION_IDS.tab_copy_path, 'notes/a.md');
		expect(toasts.error).toHaveBeenCalledWith('Failed to copy path');
	});

	it('reveals a saved file, and says why it cannot for a draft or without a document', async () => {
		const w = tab_window([]);
		const reveal = vi.fn();
		w.registry.register({ id: ACTION_IDS.shell_reveal_path, label: 'Reveal', execute: reveal });
		await w.run(ACTION_IDS.tab_reveal_in_file_manager);
		expect(toasts.info).toHaveBeenLastCalledWith('Open a document to reveal it');
		w.tab_store.open_tab('draft:2:New', 'New');
		await w.run(ACTION_IDS.tab_reveal_in_file_manager);
		expect(toasts.info).toHaveBeenLastCalledWith('Save the document to reveal it');
		w.tab_store.open_tab('a.md', 'a');
		await w.run(ACTION_IDS.tab_reveal_in_file_manager, 'a.md');
		expect(reveal).toHaveBeenCalledWith('a.md');
	});
});
