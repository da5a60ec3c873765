import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { flushSync } from 'svelte';
import { EditorStore } from '../editor/editor_store.svelte';
import type { NoteMetaLookup } from '../core/note_records';
import type { NoteMeta, OpenNote } from '../editor/editor_types';
import { SESSION_SAVE_DELAY_MS, session_persist_reactor } from './session_persist_reactor.svelte';
import { SessionService } from './session_service';
import { SessionStore } from './session_store.svelte';
import { TabStore } from './tab_store.svelte';

const meta = (path: string, mtime_ms = 10): NoteMeta => ({
	id: path,
	path,
	name: path,
	title: path,
	mtime_ms,
	size_bytes: 3
});
const note = (path: string, markdown: string, is_dirty = false): OpenNote => ({
	meta: meta(path),
	markdown,
	buffer_id: path,
	is_dirty
});

/** A window over a vault whose files are `on_disk`; an entry of `unreadable` fails to stat. */
function window_with(on_disk: string[], { unreadable = [] as string[], owns = true, file_root = false } = {}) {
	const saved: unknown[] = [];
	let stored: unknown = null;
	const port = {
		load_latest_session: vi.fn(async () => stored),
		save_latest_session: vi.fn(async (_vault_id: string, session: unknown, _taken?: readonly string[]) => {
			saved.push(JSON.parse(JSON.stringify(session)));
		}),
		save_window_tabs: vi.fn(async (_vault_id: string, _key: string, _tabs: readonly unknown[]) => {})
	};
	const vault_store = { vault: { id: 'v1' } as { id: string } | null, is_file_root: file_root };
	const session_store = new SessionStore();
	const tab_store = new TabStore();
	const editor_store = new EditorStore();
	const notes_store = { add_note: vi.fn() };
	const editor_service = {
		flush: vi.fn(() => null as { note_id: string; markdown: string; revision: number } | null),
		get_scroll_position: () => ({ scroll_top: 40, scroll_left: 0 }),
		get_code_block_heights: () => []
	};
	const get_notes_meta = vi.fn(async (paths: readonly string[]) =>
		paths.map((path): NoteMetaLookup => {
			if (unreadable.includes(path)) return { status: 'failed', error: new Error(`${path} is not a file`) };
			return on_disk.includes(path) ? { status: 'found', meta: meta(path) } : { status: 'missing' };
		})
	);
	const service = new SessionService({
		session_port: port,
		session_store,
		vault_store,
		tab_store,
		editor_store,
		notes_store,
		editor_service,
		get_notes_meta,
		now_ms: () => 500,
		new_window_key: () => 'k1'
	});
	service.claim_window_session(owns);
	return {
		service,
		port,
		saved,
		store: (value: unknown) => (stored = value),
		vault_store,
		tab_store,
		editor_store,
		notes_store,
		editor_service,
		get_notes_meta
	};
}

describe('SessionService: saving', () => {
	it('stores every tab in order, with the text only of dirty tabs and drafts', async () => {
		const w = window_with([]);
		w.tab_store.open_tab('a.md', 'a');
		w.tab_store.open_tab('b.md', 'b');
		w.tab_store.open_tab('draft:1:Untitled', 'Untitled');
		w.tab_store.set_cached_note('a.md', note('a.md', 'clean'));
		w.tab_store.set_cached_note('b.md', note('b.md', 'edited', true));
		w.tab_store.set_dirty('b.md', true);
		w.tab_store.set_cached_note('draft:1:Untitled', note('draft:1:Untitled', 'idea'));
		w.tab_store.pin_tab('b.md');
		w.tab_store.activate_tab('a.md');
		// The editor shows a.md; its latest keystrokes and scroll go into the record.
		w.editor_store.set_open_note(note('a.md', 'clean'));
		w.editor_service.flush.mockReturnValueOnce({ note_id: 'a.md', markdown: 'clean', revision: 1 });
		await w.service.save_latest_session();
		expect(w.saved).toEqual([
			{
				active_tab_path: 'a.md',
				tabs: [
					expect.objectContaining({
						note_path: 'b.md',
						is_pinned: true,
						is_dirty: true,
						cached_note: note('b.md', 'edited', true)
					}),
					expect.objectContaining({ note_path: 'a.md', is_dirty: false, scroll_top: 40, cached_note: null }),
					expect.objectContaining({ note_path: 'draft:1:Untitled', cached_note: note('draft:1:Untitled', 'idea') })
				]
			}
		]);
	});

	it('neither saves nor loads when the window shows a folder root', async () => {
		const w = window_with([], { file_root: true });
		w.tab_store.open_tab('a.md', 'a');
		await w.service.save_latest_session();
		expect(await w.service.load_latest_session()).toBeNull();
		expect(w.port.save_latest_session).not.toHaveBeenCalled();
		expect(w.port.save_window_tabs).not.toHaveBeenCalled();
		expect(w.port.load_latest_session).not.toHaveBeenCalled();
	});

	it('without the session keeps only its unsaved tabs, as a list of its own, until they are let go', async () => {
		const w = window_with([], { owns: false });
		w.tab_store.open_tab('a.md', 'a');
		w.tab_store.open_tab('b.md', 'b');
		w.tab_store.open_tab('draft:1:Untitled', 'Untitled');
		w.tab_store.set_cached_note('b.md', note('b.md', 'edited', true));
		w.tab_store.set_cached_note('draft:1:Untitled', note('draft:1:Untitled', 'idea'));
		for (const id of ['b.md', 'draft:1:Untitled']) w.tab_store.set_dirty(id, true);
		await w.service.save_latest_session();
		expect(await w.service.load_latest_session()).toBeNull();
		expect(w.port.save_latest_session).not.toHaveBeenCalled();
		expect(w.port.load_latest_session).not.toHaveBeenCalled();
		const lists = w.port.save_window_tabs.mock.calls;
		expect(
			lists.map(([vault, key, tabs]) => [vault, key, tabs.map((tab) => (tab as { note_path: string }).note_path)])
		).toEqual([['v1', 'k1', ['b.md', 'draft:1:Untitled']]]);
		// The window closes once each was answered for: the list empties, though a draft with text
		// may count as unsaved again; if the window stays after all, they are kept again.
		await w.service.save_latest_session({ closing: true });
		expect(lists[1]).toEqual(['v1', 'k1', []]);
		w.service.stay_open();
		await w.service.save_latest_session();
		expect(lists[2][2]).toHaveLength(2);
		// "Don't Save" lets them go.
		for (const id of ['b.md', 'draft:1:Untitled']) w.tab_store.set_dirty(id, false);
		await w.service.save_latest_session();
		expect(lists[3]).toEqual(['v1', 'k1', []]);
	});

	it('never rejects: a failed save or load is logged and counts as nothing', async () => {
		const w = window_with([]);
		w.port.save_latest_session.mockRejectedValueOnce(new Error('disk full'));
		w.port.load_latest_session.mockRejectedValueOnce(new Error('unreadable'));
		await expect(w.service.save_latest_session()).resolves.toBeUndefined();
		await expect(w.service.load_latest_session()).resolves.toBeNull();
		w.store({ tabs: 'not a list' });
		await expect(w.service.load_latest_session()).resolves.toBeNull();
	});
});

describe('SessionService: restoring', () => {
	it('restores the tabs that can be, each with its state, and skips the others', async () => {
		const w = window_with(['a.md', 'notes/day/plan.md', 'c.md'], { unreadable: ['c.md'] });
		w.store({
			active_tab_path: 'gone.md',
			tabs: [
				{
					note_path: 'a.md',
					title: 'A',
					scroll_top: 120,
					cursor: { anchor: 3, head: 5 },
					code_block_heights: [200, 'x']
				},
				{ note_path: 'gone.md', title: 'Gone' },
				{ note_path: 'notes/day/plan.md', title: '', is_pinned: 1 },
				{ note_path: 'c.md', title: 'C' },
				{ note_path: 'draft:5:Lost', title: 'Lost' },
				{ title: 'no path' },
				'garbage'
			]
		});
		const session = await w.service.load_latest_session();
		await w.service.restore_latest_session(session!);
		expect(w.tab_store.tabs).toEqual([
			{ id: 'a.md', note_path: 'a.md', title: 'A', is_pinned: false, is_dirty: false },
			{ id: 'notes/day/plan.md', note_path: 'notes/day/plan.md', title: 'plan', is_pinned: true, is_dirty: false }
		]);
		// The stored active tab is gone: the first remaining one is active.
		expect(w.tab_store.active_tab_id).toBe('a.md');
		expect(w.tab_store.get_snapshot('a.md')).toEqual({
			scroll_top: 120,
			scroll_left: 0,
			cursor: { anchor: 3, head: 5 },
			code_block_heights: [200, null]
		});
		expect(w.notes_store.add_note).toHaveBeenCalledWith(meta('a.md'));
		// The files are looked up together, in the stored order; drafts and broken entries need none.
		expect(w.get_notes_meta.mock.calls).toEqual([[['a.md', 'gone.md', 'notes/day/plan.md', 'c.md']]]);
	});

	it('keeps the unsaved text of a dirty tab whose file was deleted, as a draft', async () => {
		const w = window_with(['b.md']);
		await w.service.restore_latest_session({
			active_tab_path: 'lost.md',
			entries: [
				{ note_path: 'lost.md', title: 'lost', is_dirty: true, cached_note: note('lost.md', 'my words', true) },
				{ note_path: 'b.md', title: 'b' }
			]
		});
		const [draft, kept] = w.tab_store.tabs;
		expect(draft.note_path).toMatch(/^draft:\d+:lost$/);
		expect(draft.is_dirty).toBe(true);
		expect(w.tab_store.get_cached_note(draft.id)).toMatchObject({
			markdown: 'my words',
			is_dirty: true,
			meta: { id: draft.id, path: draft.id }
		});
		expect(kept.note_path).toBe('b.md');
	});

	it('leaves the tabs alone when nothing can be restored', async () => {
		const w = window_with([]);
		w.tab_store.open_tab('mine.md', 'mine');
		await w.service.restore_latest_session({ active_tab_path: null, entries: [{ note_path: 'gone.md' }] });
		expect(w.tab_store.tabs.map((tab) => tab.id)).toEqual(['mine.md']);
	});
});

describe('SessionService: tabs between windows', () => {
	it('exports a tab with its state and adopts it in another window', async () => {
		const from = window_with([]);
		from.tab_store.open_tab('a.md', 'a');
		from.tab_store.set_dirty('a.md', true);
		from.editor_store.set_open_note(note('a.md', 'typed', true));
		const entry = from.service.export_tab('a.md');
		expect(entry).toMatchObject({
			note_path: 'a.md',
			is_dirty: true,
			scroll_top: 40,
			cached_note: { markdown: 'typed' }
		});
		expect(from.service.export_tab('nope.md')).toBeNull();

		const to = window_with(['a.md']);
		to.tab_store.open_tab('x.md', 'x');
		expect(await to.service.adopt_tab(JSON.parse(JSON.stringify(entry)), { activate: false })).toEqual({
			status: 'adopted',
			note_path: 'a.md'
		});
		expect(to.tab_store.active_tab_id).toBe('x.md');
		expect(to.tab_store.get_cached_note('a.md')?.markdown).toBe('typed');
		await to.service.adopt_tab({ ...entry, scroll_top: 7 }, { activate: true });
		expect(to.tab_store.tabs).toHaveLength(2);
		expect(to.tab_store.active_tab_id).toBe('a.md');
		expect(to.tab_store.get_snapshot('a.md')?.scroll_top).toBe(7);
	});

	it('answers gone for an entry that cannot be adopted, which can still come in as a draft', async () => {
		const w = window_with([], { unreadable: ['bad.md'] });
		const entry = { note_path: 'bad.md', title: 'bad', is_dirty: true, cached_note: note('bad.md', 'text', true) };
		expect(await w.service.adopt_tab(entry, { activate: true })).toEqual({ status: 'gone' });
		expect(await w.service.adopt_tab({ nonsense: true }, { activate: true })).toEqual({ status: 'gone' });
		const adopted = w.service.adopt_as_draft(entry, { activate: true });
		expect(adopted.status).toBe('adopted');
		expect(w.tab_store.get_cached_note(w.tab_store.active_tab_id!)?.markdown).toBe('text');
		expect(w.service.adopt_as_draft({ note_path: 'clean.md' }, { activate: true })).toEqual({ status: 'gone' });
	});
});

describe('SessionService: a session granted from another window', () => {
	it('takes the unsaved tabs the other window left in the stored session, and a save waits for them', async () => {
		const w = window_with(['a.md', 'b.md', 'c.md', 'd.md'], { owns: false });
		w.tab_store.open_tab('c.md', 'c');
		w.tab_store.open_tab('d.md', 'd');
		w.tab_store.set_cached_note('c.md', note('c.md', 'same', true));
		w.tab_store.set_cached_note('d.md', note('d.md', 'mine', true));
		for (const id of ['c.md', 'd.md']) w.tab_store.set_dirty(id, true);
		w.tab_store.activate_tab('c.md');
		const draft = 'draft:7:Untitled-1';
		w.store({
			active_tab_path: draft,
			tabs: [
				{ note_path: draft, title: 'Untitled-1', cached_note: note(draft, 'typed idea') },
				{ note_path: 'draft:8:Untitled-2', title: 'Untitled-2', cached_note: note('draft:8:Untitled-2', ' \n') },
				{ note_path: 'a.md', title: 'a', is_dirty: true, cached_note: note('a.md', 'edited a', true) },
				{ note_path: 'b.md', title: 'b' },
				{ note_path: 'c.md', title: 'c', is_dirty: true, cached_note: note('c.md', 'same', true) },
				{ note_path: 'd.md', title: 'd', is_dirty: true, cached_note: note('d.md', 'theirs', true) },
				{ note_path: 'gone.md', title: 'gone', is_dirty: true, cached_note: note('gone.md', 'orphan', true) }
			]
		});
		const inheriting = w.service.inherit_session();
		const saving = w.service.save_latest_session();
		expect(await inheriting).toBe(true);
		await saving;
		const texts = w.tab_store.tabs.map((tab) => [tab.title, w.tab_store.get_cached_note(tab.id)?.markdown]);
		// Nothing doubled, nothing written over: a blank draft and a clean tab stay behind, another
		// text of a path shown here and a note whose file is gone come in as drafts.
		expect(texts).toEqual([
			['c', 'same'],
			['d', 'mine'],
			['Untitled-1', 'typed idea'],
			['a', 'edited a'],
			['d', 'theirs'],
			['gone', 'orphan']
		]);
		expect(w.tab_store.active_tab_id).toBe('c.md');
		// The save made meanwhile holds them all.
		expect(w.port.save_latest_session).toHaveBeenCalledTimes(1);
		const [session] = w.saved as { tabs: { cached_note: { markdown: string } | null }[] }[];
		expect(session.tabs.map((tab) => tab.cached_note?.markdown)).toEqual(texts.map(([, text]) => text));
		// Granted again, with the stored session as it left it or as it wrote it: nothing is doubled.
		expect(await w.service.inherit_session()).toBe(false);
		w.store(session);
		expect(await w.service.inherit_session()).toBe(false);
		expect(w.tab_store.tabs).toHaveLength(texts.length);
	});

	it('takes in the lists of windows that are gone, and its save drops them with its own list', async () => {
		const w = window_with(['a.md'], { owns: false });
		const draft = 'draft:9:Untitled-3';
		w.store({
			tabs: [],
			window_tabs: {
				gone: [
					{ note_path: draft, title: 'Untitled-3', is_dirty: true, cached_note: note(draft, 'from a window', true) }
				]
			}
		});
		expect(await w.service.inherit_session()).toBe(true);
		await w.service.save_latest_session();
		expect(w.tab_store.tabs.map((tab) => w.tab_store.get_cached_note(tab.id)?.markdown)).toEqual(['from a window']);
		expect(w.port.save_latest_session.mock.calls[0][2]).toEqual(['gone', 'k1']);
		await w.service.save_latest_session();
		expect(w.port.save_latest_session.mock.calls[1][2]).toEqual(['k1']);
	});
});

describe('session_persist_reactor', () => {
	beforeEach(() => vi.useFakeTimers());
	afterEach(() => vi.useRealTimers());

	it('saves a second after the last change, once, and at once when stopped', async () => {
		const w = window_with([]);
		const vault_store = $state({ vault: { id: 'v1' } as { id: string } | null, is_file_root: false });
		const service = new SessionService({ ...service_input(w), vault_store });
		service.claim_window_session(true);
		const stop = session_persist_reactor({ vault_store, session_service: service });
		flushSync();
		await vi.advanceTimersByTimeAsync(SESSION_SAVE_DELAY_MS);
		const after_start = w.port.save_latest_session.mock.calls.length;
		w.tab_store.open_tab('a.md', 'a');
		flushSync();
		await vi.advanceTimersByTimeAsync(SESSION_SAVE_DELAY_MS - 1);
		w.tab_store.open_tab('b.md', 'b');
		flushSync();
		await vi.advanceTimersByTimeAsync(SESSION_SAVE_DELAY_MS - 1);
		expect(w.port.save_latest_session).toHaveBeenCalledTimes(after_start);
		await vi.advanceTimersByTimeAsync(1);
		expect(w.port.save_latest_session).toHaveBeenCalledTimes(after_start + 1);
		// Nothing changed since: no further save.
		await vi.advanceTimersByTimeAsync(SESSION_SAVE_DELAY_MS * 3);
		expect(w.port.save_latest_session).toHaveBeenCalledTimes(after_start + 1);
		w.tab_store.open_tab('c.md', 'c');
		flushSync();
		stop();
		await vi.advanceTimersByTimeAsync(0);
		expect(w.port.save_latest_session).toHaveBeenCalledTimes(after_start + 2);
		expect(w.saved.at(-1)).toMatchObject({ active_tab_path: 'c.md' });
		await vi.advanceTimersByTimeAsync(SESSION_SAVE_DELAY_MS * 2);
		expect(w.port.save_latest_session).toHaveBeenCalledTimes(after_start + 2);
	});

	it('drops the pending save of a vault the window left', async () => {
		const w = window_with([]);
		const vault_store = $state({ vault: { id: 'v1' } as { id: string } | null, is_file_root: false });
		const service = new SessionService({ ...service_input(w), vault_store });
		service.claim_window_session(true);
		const stop = session_persist_reactor({ vault_store, session_service: service });
		flushSync();
		w.tab_store.open_tab('a.md', 'a');
		flushSync();
		vault_store.vault = { id: 'v2' };
		flushSync();
		await vi.advanceTimersByTimeAsync(SESSION_SAVE_DELAY_MS);
		expect(w.port.save_latest_session.mock.calls.map(([id]) => id)).toEqual(['v2']);
		stop();
	});
});

function service_input(w: ReturnType<typeof window_with>) {
	return {
		session_port: w.port,
		session_store: new SessionStore(),
		vault_store: w.vault_store,
		tab_store: w.tab_store,
		editor_store: w.editor_store,
		notes_store: w.notes_store,
		editor_service: w.editor_service,
		get_notes_meta: w.get_notes_meta,
		now_ms: () => 500
	};
}
