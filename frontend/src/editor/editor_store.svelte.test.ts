import { describe, expect, it } from 'vitest';
import { draft_path } from '$shared/paths';
import { EditorStore } from './editor_store.svelte';
import type { CursorInfo, OpenNote } from './editor_types';

const note = (overrides: Partial<OpenNote> = {}, mtime_ms = 100): OpenNote => ({
	meta: { id: 'a/plan.md', path: 'a/plan.md', name: 'plan', title: 'plan', mtime_ms, size_bytes: 4 },
	markdown: '# Plan',
	buffer_id: 'a/plan.md',
	is_dirty: false,
	...overrides
});

const cursor: CursorInfo = { line: 2, column: 3, total_lines: 4, total_words: 5, anchor: 7, head: 7 };

describe('EditorStore', () => {
	it('opens a note with its save time, and raises the revision once per effective change', () => {
		const store = new EditorStore();
		store.set_open_note(note());
		expect(store.last_saved_at).toBe(100);
		expect(store.session_persist_revision).toBe(1);
		// The same note again changes nothing.
		store.set_open_note(note());
		expect(store.session_persist_revision).toBe(1);
		store.set_cursor('a/plan.md', cursor);
		store.set_cursor('a/plan.md', { ...cursor });
		expect(store.session_persist_revision).toBe(2);
		// Reopening clears the cursor, so it counts as a change.
		store.set_open_note(note());
		expect(store.cursor).toBeNull();
		expect(store.session_persist_revision).toBe(3);
		store.set_open_note(note({}, 0));
		expect(store.last_saved_at).toBeNull();
		// A new draft carries the time it was made, which is no save.
		const draft = draft_path(1_700_000_000_000, 'Untitled-1');
		store.set_open_note(note({ meta: { ...note().meta, id: draft, path: draft } }, 1_700_000_000_000));
		expect(store.last_saved_at).toBeNull();
	});

	it('acts only on the open note id, and only when something differs', () => {
		const store = new EditorStore();
		store.set_open_note(note());
		const before = store.session_persist_revision;
		store.set_markdown('other.md', 'x');
		store.set_dirty('other.md', true);
		store.mark_clean('other.md', 5);
		store.update_mtime('other.md', 5);
		store.set_cursor('other.md', cursor);
		store.set_markdown('a/plan.md', '# Plan');
		store.set_dirty('a/plan.md', false);
		store.update_mtime('a/plan.md', 100);
		expect(store.session_persist_revision).toBe(before);

		store.set_markdown('a/plan.md', '# Plan!');
		store.set_dirty('a/plan.md', true);
		expect(store.open_note).toMatchObject({ markdown: '# Plan!', is_dirty: true });
		store.mark_clean('a/plan.md', 250);
		expect(store.open_note?.is_dirty).toBe(false);
		expect(store.open_note?.meta.mtime_ms).toBe(250);
		expect(store.last_saved_at).toBe(250);
		expect(store.session_persist_revision).toBe(before + 3);
		store.mark_clean('a/plan.md');
		expect(store.session_persist_revision).toBe(before + 3);
	});

	it('renames the open note: id and path, and name and title without ".md"', () => {
		const store = new EditorStore();
		store.update_open_note_path('x.md');
		expect(store.open_note).toBeNull();
		store.set_open_note(note());
		store.update_open_note_path('b/Renamed.md');
		expect(store.open_note?.meta).toMatchObject({
			id: 'b/Renamed.md',
			path: 'b/Renamed.md',
			name: 'Renamed',
			title: 'Renamed'
		});
		store.update_open_note_path('b/notes.markdown');
		expect(store.open_note?.meta.title).toBe('notes.markdown');
	});

	it('clears everything on clear and reset, once', () => {
		const store = new EditorStore();
		store.set_open_note(note());
		store.set_cursor('a/plan.md', cursor);
		const before = store.session_persist_revision;
		store.clear_open_note();
		store.reset();
		expect([store.open_note, store.cursor, store.last_saved_at]).toEqual([null, null, null]);
		expect(store.session_persist_revision).toBe(before + 1);
	});
});
