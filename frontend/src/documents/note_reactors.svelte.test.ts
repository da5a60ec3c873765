import { flushSync } from 'svelte';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { EditorStore } from '../editor/editor_store.svelte';
import type { OpenNote } from '../editor/editor_types';

const toasts = vi.hoisted(() => ({ warning: vi.fn(() => 'toast-1'), dismiss: vi.fn() }));
vi.mock('svelte-sonner', () => ({ toast: toasts }));

const { ConflictToast } = await import('./conflict_toast');
const { autosave_reactor, conflict_reactor, dirty_sync_reactor } = await import('./note_reactors.svelte');

/** The tab store's reactive fields as the reactors read them, for one tab per note. */
class Tabs {
	active_tab = $state<{ id: string; note_path: string; is_dirty: boolean } | null>(null);
	conflicted_note_paths = $state.raw(new Set<string>());
	is_open_note_dirty(note: { meta: { path: string } } | null): boolean {
		return note !== null && this.active_tab?.note_path === note.meta.path && this.active_tab.is_dirty;
	}
	service = {
		sync_dirty_state: vi.fn((id: string, flag: boolean) => {
			const tab = this.active_tab;
			if (tab?.id === id && tab.is_dirty !== flag) this.active_tab = { ...tab, is_dirty: flag };
		}),
		reconcile_saved_note: vi.fn(),
		mark_conflict: vi.fn((path: string) => {
			this.conflicted_note_paths = new Set([...this.conflicted_note_paths, path]);
		}),
		clear_conflict: vi.fn((path: string) => {
			const next = new Set(this.conflicted_note_paths);
			next.delete(path);
			this.conflicted_note_paths = next;
		}),
		has_conflict: (path: string) => this.conflicted_note_paths.has(path),
		invalidate_cache: vi.fn()
	};
}

function note(path: string, markdown = 'text', is_dirty = false): OpenNote {
	return {
		meta: { id: path, path, name: path, title: path, mtime_ms: 100, size_bytes: markdown.length },
		markdown,
		buffer_id: path,
		is_dirty
	};
}

let stops: (() => void)[] = [];
afterEach(() => {
	for (const stop of stops) stop();
	stops = [];
	vi.useRealTimers();
	vi.clearAllMocks();
});

function setup() {
	const editor_store = new EditorStore();
	const tabs = new Tabs();
	const settings_store = $state({ global: { autosave_enabled: true, autosave_delay_ms: 2_000 } });
	const note_service = {
		save_note: vi.fn(async (saved?: OpenNote) => ({
			status: 'saved' as const,
			saved_path: saved!.meta.path,
			saved_mtime_ms: 200
		})),
		open_note: vi.fn(async () => ({ status: 'opened' as const, selected_folder_path: '' })),
		skip_mtime_guard: vi.fn()
	};
	const open = (path: string, markdown = 'text') => {
		editor_store.set_open_note(note(path, markdown));
		tabs.active_tab = { id: path, note_path: path, is_dirty: false };
		flushSync();
	};
	const edit = (markdown: string) => {
		const current = editor_store.open_note!;
		editor_store.set_markdown(current.meta.id, markdown);
		editor_store.set_dirty(current.meta.id, true);
		flushSync();
	};
	// The editor's clock of edits, under the fake timers' Date.
	let last_edit: number | null = null;
	const editor_service = { ms_since_last_edit: () => (last_edit === null ? null : Date.now() - last_edit) };
	/** A keystroke that reaches the editor alone, as in a large note whose text is written only on demand. */
	const keystroke = () => {
		last_edit = Date.now();
	};
	stops.push(dirty_sync_reactor({ editor_store, tab_store: tabs, tab_service: tabs.service }));
	return { editor_store, editor_service, tabs, settings_store, note_service, open, edit, keystroke };
}

describe('autosave', () => {
	beforeEach(() => {
		vi.useFakeTimers();
	});

	function start(context: ReturnType<typeof setup>) {
		const { editor_store, editor_service, tabs, settings_store, note_service } = context;
		stops.push(
			autosave_reactor({
				editor_store,
				editor_service,
				tab_store: tabs,
				settings_store,
				note_service,
				tab_service: tabs.service
			})
		);
	}

	it('saves the delay after the last change, never while the user keeps typing', async () => {
		const context = setup();
		start(context);
		context.open('a.md');
		for (let second = 1; second <= 5; second += 1) {
			context.edit(`text ${second}`);
			await vi.advanceTimersByTimeAsync(1_000);
		}
		expect(context.note_service.save_note).not.toHaveBeenCalled();
		await vi.advanceTimersByTimeAsync(1_000);
		expect(context.note_service.save_note).toHaveBeenCalledTimes(1);
		expect(context.note_service.save_note.mock.calls[0][0]).toMatchObject({ markdown: 'text 5' });
		expect(context.tabs.service.reconcile_saved_note).toHaveBeenCalledWith(
			expect.objectContaining({ is_dirty: false, meta: expect.objectContaining({ path: 'a.md', mtime_ms: 200 }) })
		);
	});

	it("a note whose record stays as it was while typed into waits for the editor's last edit", async () => {
		const context = setup();
		start(context);
		context.open('big.md');
		context.keystroke();
		context.edit('typed');
		for (let key = 1; key <= 10; key += 1) {
			await vi.advanceTimersByTimeAsync(700);
			context.keystroke();
		}
		expect(context.note_service.save_note).not.toHaveBeenCalled();
		await vi.advanceTimersByTimeAsync(1_900);
		expect(context.note_service.save_note).not.toHaveBeenCalled();
		await vi.advanceTimersByTimeAsync(100);
		expect(context.note_service.save_note).toHaveBeenCalledTimes(1);
	});

	it.each([
		['turning autosave off cancels a pending save', 'off'],
		['a draft is never autosaved', 'draft'],
		['a clean note is not saved', 'clean']
	])('%s', async (_, kind) => {
		const context = setup();
		start(context);
		context.open(kind === 'draft' ? 'draft:1:Untitled-1' : 'a.md');
		if (kind !== 'clean') context.edit('typed');
		if (kind === 'off') {
			await vi.advanceTimersByTimeAsync(1_000);
			context.settings_store.global = { autosave_enabled: false, autosave_delay_ms: 2_000 };
			flushSync();
		}
		await vi.advanceTimersByTimeAsync(10_000);
		expect(context.note_service.save_note).not.toHaveBeenCalled();
	});

	it('a refused write marks the path in conflict, and the tab stays dirty', async () => {
		const context = setup();
		context.note_service.save_note.mockResolvedValueOnce({ status: 'conflict' } as never);
		start(context);
		context.open('a.md');
		context.edit('mine');
		await vi.advanceTimersByTimeAsync(2_000);
		expect(context.tabs.service.mark_conflict).toHaveBeenCalledWith('a.md');
		expect(context.tabs.active_tab?.is_dirty).toBe(true);
	});
});

describe('dirty sync', () => {
	it.each([
		['an edited note', 'a.md', 'x', true, true],
		['a draft holding text, never marked dirty', 'draft:1:Untitled-1', 'hello', false, true],
		['a draft holding only blanks', 'draft:1:Untitled-1', '  \n', false, false]
	])('the tab of %s', (_, path, markdown, dirty, expected) => {
		const { editor_store, tabs, open } = setup();
		open(path, markdown);
		if (dirty) editor_store.set_dirty(path, true);
		flushSync();
		expect(tabs.active_tab?.is_dirty).toBe(expected);
	});
});

describe('conflict toast', () => {
	function start_conflicts() {
		const context = setup();
		const conflict_toast = new ConflictToast();
		stops.push(
			conflict_reactor({
				editor_store: context.editor_store,
				tab_store: context.tabs,
				tab_service: context.tabs.service,
				note_service: context.note_service,
				conflict_toast
			})
		);
		context.open('a.md');
		context.edit('mine');
		context.tabs.service.mark_conflict('a.md');
		flushSync();
		return { ...context, conflict_toast };
	}

	type ToastOptions = { action: { onClick(): void }; cancel: { onClick(): void } };
	const options = () => (toasts.warning.mock.calls[0] as unknown as [string, ToastOptions])[1];

	it('is shown for the dirty active tab with a conflict mark, once', () => {
		const { conflict_toast, tabs } = start_conflicts();
		expect(toasts.warning).toHaveBeenCalledTimes(1);
		expect(toasts.warning).toHaveBeenCalledWith(
			'Document has been modified externally',
			expect.objectContaining({
				class: 'toast--stacked-actions',
				action: expect.objectContaining({ label: 'Reload from disk' }),
				cancel: expect.objectContaining({ label: 'Keep my changes' })
			})
		);
		expect(conflict_toast.shown_path).toBe('a.md');
		tabs.active_tab = { id: 'b.md', note_path: 'b.md', is_dirty: false };
		flushSync();
		expect(conflict_toast.shown_path).toBeNull();
		expect(toasts.dismiss).toHaveBeenCalledWith('toast-1');
	});

	it('"Reload from disk" clears the mark and reads the file again in place', () => {
		const { tabs, note_service, conflict_toast } = start_conflicts();
		options().action.onClick();
		expect(tabs.conflicted_note_paths.size).toBe(0);
		expect(tabs.service.invalidate_cache).toHaveBeenCalledWith('a.md');
		expect(note_service.open_note).toHaveBeenCalledWith('a.md', false, { force_reload: true });
		expect(note_service.skip_mtime_guard).not.toHaveBeenCalled();
		expect(conflict_toast.shown_path).toBeNull();
	});

	it('"Keep my changes" clears the mark and lets the next save go unguarded', () => {
		const { tabs, note_service } = start_conflicts();
		options().cancel.onClick();
		expect(tabs.conflicted_note_paths.size).toBe(0);
		expect(note_service.skip_mtime_guard).toHaveBeenCalledWith('a.md');
		expect(note_service.open_note).not.toHaveBeenCalled();
	});
});
