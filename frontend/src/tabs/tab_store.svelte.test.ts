import { describe, expect, it } from 'vitest';
import { TabStore } from './tab_store.svelte';
import type { ClosedTabEntry, OpenNote } from './tab_types';

const note = (path: string, markdown = 'text', is_dirty = false): OpenNote => ({
	meta: { id: path, path, name: path, title: path, mtime_ms: 5, size_bytes: markdown.length },
	markdown,
	buffer_id: path,
	is_dirty
});

const snapshot = (scroll_top: number) => ({ scroll_top, scroll_left: 0, cursor: null, code_block_heights: [] });

/** A store with the given paths open, in order; the last one opened is active. */
function store_with(...paths: string[]): TabStore {
	const store = new TabStore();
	for (const path of paths) store.open_tab(path, path.replace(/\.md$/, ''));
	return store;
}

const order = (store: TabStore) => store.tabs.map((tab) => tab.id);

describe('TabStore: opening and the order of use', () => {
	it('opens a path once, activates it and keeps the order of use', () => {
		const store = store_with('a.md', 'b.md', 'c.md');
		expect(order(store)).toEqual(['a.md', 'b.md', 'c.md']);
		expect(store.mru_order).toEqual(['c.md', 'b.md', 'a.md']);
		const again = store.open_tab('a.md', 'another title');
		expect(again.title).toBe('a');
		expect(order(store)).toEqual(['a.md', 'b.md', 'c.md']);
		expect(store.active_tab?.id).toBe('a.md');
		expect(store.active_tab_index).toBe(0);
		expect(store.mru_previous_tab_id).toBe('c.md');
	});

	it('tells paths apart by case, as the file system does', () => {
		const store = store_with('notes/a.md');
		store.open_tab('Notes/A.md', 'A');
		expect(order(store)).toEqual(['notes/a.md', 'Notes/A.md']);
		expect(store.find_tab_by_path('NOTES/a.md')).toBeNull();
	});

	it('adopts a tab as the least recently used, active only in a window without one', () => {
		const empty = new TabStore();
		empty.adopt_tab({ id: 'x', note_path: 'x.md', title: 'x', is_pinned: false, is_dirty: true });
		expect(empty.active_tab).toMatchObject({ id: 'x.md', is_dirty: true });

		const store = store_with('a.md', 'b.md');
		store.adopt_tab({ id: 'c.md', note_path: 'c.md', title: 'c', is_pinned: false, is_dirty: false });
		expect(store.active_tab_id).toBe('b.md');
		expect(store.mru_order).toEqual(['b.md', 'a.md', 'c.md']);
		const before = store.layout_revision;
		expect(store.adopt_tab({ id: 'a.md', note_path: 'a.md', title: 'other', is_pinned: true, is_dirty: true })).toBe(
			store.tabs[0]
		);
		expect(store.layout_revision).toBe(before);
	});

	it('restores a strip with its active tab, or the first when the given one is missing', () => {
		const store = store_with('old.md');
		store.mark_conflict('old.md');
		const tabs = ['a.md', 'b.md', 'c.md'].map((path) => ({
			id: path,
			note_path: path,
			title: path,
			is_pinned: false,
			is_dirty: false
		}));
		store.restore_tabs(tabs, 'b.md');
		expect(store.active_tab_id).toBe('b.md');
		expect(store.mru_order).toEqual(['b.md', 'a.md', 'c.md']);
		expect(store.has_conflict('old.md')).toBe(false);
		store.restore_tabs(tabs, 'gone.md');
		expect(store.active_tab_id).toBe('a.md');
		store.restore_tabs([], 'a.md');
		expect(store.active_tab).toBeNull();
		expect(store.has_tabs).toBe(false);
	});
});

describe('TabStore: pins and reordering', () => {
	it('pins to the end of the pinned group and unpins to the start of the others', () => {
		const store = store_with('1.md', '2.md', '3.md', '4.md', '5.md');
		store.pin_tab('3.md');
		expect(order(store)).toEqual(['3.md', '1.md', '2.md', '4.md', '5.md']);
		store.pin_tab('5.md');
		expect(order(store)).toEqual(['3.md', '5.md', '1.md', '2.md', '4.md']);
		store.unpin_tab('3.md');
		expect(order(store)).toEqual(['5.md', '3.md', '1.md', '2.md', '4.md']);
		expect(store.tabs.map((tab) => tab.is_pinned)).toEqual([true, false, false, false, false]);
	});

	it.each([
		['moves within a group', 2, 4, ['p.md', 'a.md', 'c.md', 'd.md', 'b.md']],
		['keeps equal indexes', 2, 2, ['p.md', 'a.md', 'b.md', 'c.md', 'd.md']],
		['refuses out of range', 1, 9, ['p.md', 'a.md', 'b.md', 'c.md', 'd.md']],
		['refuses a negative index', -1, 2, ['p.md', 'a.md', 'b.md', 'c.md', 'd.md']],
		['refuses across the pinned boundary', 0, 3, ['p.md', 'a.md', 'b.md', 'c.md', 'd.md']]
	])('reorder_tab %s', (_name, from, to, expected) => {
		const store = store_with('p.md', 'a.md', 'b.md', 'c.md', 'd.md');
		store.pin_tab('p.md');
		store.reorder_tab(from, to);
		expect(order(store)).toEqual(expected);
	});

	it('moves a tab by one, never past the edge or the pinned boundary', () => {
		const store = store_with('p.md', 'a.md', 'b.md');
		store.pin_tab('p.md');
		store.move_tab_left('a.md');
		store.move_tab_right('b.md');
		store.move_tab_left('unknown.md');
		expect(order(store)).toEqual(['p.md', 'a.md', 'b.md']);
		store.move_tab_right('a.md');
		expect(order(store)).toEqual(['p.md', 'b.md', 'a.md']);
	});
});

describe('TabStore: closing', () => {
	it('activates the most recently used remaining tab when the active one closes', () => {
		const store = store_with('a.md', 'c.md', 'b.md');
		store.reorder_tab(2, 1); // a, b, c; used b, c, a
		expect(store.close_tab('b.md')).toBe('c.md');
		expect(store.active_tab_id).toBe('c.md');
		expect(store.mru_order).toEqual(['c.md', 'a.md']);
	});

	it('falls back to the tab at the closed index, or the new last tab, without a usable order of use', () => {
		const store = store_with('a.md', 'b.md', 'c.md');
		store.activate_tab('b.md');
		store.mru_order = ['b.md'];
		expect(store.close_tab('b.md')).toBe('c.md');
		store.mru_order = ['c.md'];
		expect(store.close_tab('c.md')).toBe('a.md');
		expect(store.close_tab('a.md')).toBeNull();
		expect(store.active_tab).toBeNull();
	});

	it('keeps the active tab when another closes, and changes nothing for an unknown id', () => {
		const store = store_with('a.md', 'b.md');
		store.set_cached_note('a.md', note('a.md'));
		store.set_snapshot('a.md', snapshot(10));
		store.mark_conflict('a.md');
		const revision = store.session_metadata_revision;
		expect(store.close_tab('a.md')).toBe('b.md');
		expect(store.get_cached_note('a.md')).toBeNull();
		expect(store.get_snapshot('a.md')).toBeNull();
		expect(store.has_conflict('a.md')).toBe(false);
		expect(store.session_metadata_revision).toBeGreaterThan(revision);
		expect(store.close_tab('zzz.md')).toBe('b.md');
		expect(order(store)).toEqual(['b.md']);
	});

	it('closes the others and those to the right, but never a pinned tab', () => {
		const store = store_with('p.md', 'a.md', 'b.md', 'c.md');
		store.pin_tab('p.md');
		store.set_cached_note('c.md', note('c.md'));
		store.close_tabs_to_right('c.md');
		expect(order(store)).toEqual(['p.md', 'a.md', 'b.md', 'c.md']);
		store.close_tabs_to_right('a.md');
		expect(order(store)).toEqual(['p.md', 'a.md']);
		expect(store.active_tab_id).toBe('a.md');
		expect(store.get_cached_note('c.md')).toBeNull();
		store.open_tab('d.md', 'd');
		store.close_other_tabs('a.md');
		expect(order(store)).toEqual(['p.md', 'a.md']);
		expect(store.active_tab_id).toBe('a.md');
		expect(store.mru_order).toEqual(['a.md', 'p.md']);
	});

	it('keeps the ten newest closed tabs; close_all keeps them and reset drops them', () => {
		const store = store_with('a.md');
		const entry = (i: number): ClosedTabEntry => ({
			note_path: `${i}.md`,
			title: `${i}`,
			scroll_top: 0,
			scroll_left: 0,
			cursor: null,
			code_block_heights: [],
			draft_note: null
		});
		for (let i = 1; i <= 11; i += 1) store.push_closed_history(entry(i));
		expect(store.closed_tab_history.map((e) => e.note_path)).toEqual(
			[11, 10, 9, 8, 7, 6, 5, 4, 3, 2].map((i) => `${i}.md`)
		);
		expect(store.pop_closed_history()?.note_path).toBe('11.md');
		store.close_all_tabs();
		expect(store.has_tabs).toBe(false);
		expect(store.closed_tab_history).toHaveLength(9);
		store.reset();
		expect(store.pop_closed_history()).toBeNull();
	});
});

describe('TabStore: dirty state and conflicts', () => {
	it('clears a conflict when its tab turns clean, and tells which tabs need a save', () => {
		const store = store_with('a.md', 'draft:1:Untitled', 'b.md');
		store.set_dirty('a.md', true);
		store.set_dirty('draft:1:Untitled', true);
		store.mark_conflict('a.md');
		expect(store.get_tabs_requiring_save().map((tab) => tab.id)).toEqual(['a.md']);
		expect(store.resolve_unsaved_tabs_label()).toBe('a');
		expect(store.has_dirty_background_tabs()).toBe(true);
		expect(store.is_open_note_dirty(note('a.md'))).toBe(true);
		expect(store.is_open_note_dirty(null)).toBe(false);
		store.set_dirty('b.md', true);
		expect(store.resolve_unsaved_tabs_label()).toBeNull();
		store.set_dirty('a.md', false);
		expect(store.has_conflict('a.md')).toBe(false);
	});

	it('replaces the conflict set only when it changes', () => {
		const store = new TabStore();
		store.mark_conflict('a.md');
		const marked = store.conflicted_note_paths;
		store.mark_conflict('a.md');
		store.remove_conflicts(['b.md']);
		store.clear_conflict('c.md');
		expect(store.conflicted_note_paths).toBe(marked);
		store.remove_conflicts(['a.md', 'b.md']);
		expect(store.has_conflict('a.md')).toBe(false);
	});

	it('caches a saved note clean and sets its tab clean', () => {
		const store = store_with('a.md', 'b.md');
		store.set_dirty('a.md', true);
		store.mark_conflict('a.md');
		store.reconcile_saved_note(note('a.md', 'saved', true));
		expect(store.get_cached_note('a.md')).toMatchObject({ markdown: 'saved', is_dirty: false });
		expect(store.is_note_path_dirty('a.md')).toBe(false);
		expect(store.has_conflict('a.md')).toBe(false);
	});
});

describe('TabStore: view state and cached content', () => {
	it('raises the metadata revision only for real changes', () => {
		const store = store_with('a.md');
		store.set_snapshot('a.md', snapshot(10));
		const revision = store.session_metadata_revision;
		store.set_snapshot('a.md', snapshot(10));
		store.patch_snapshot('a.md', { scroll_top: 10 });
		store.set_cached_note('a.md', note('a.md'));
		store.set_cached_note('a.md', note('a.md'));
		expect(store.session_metadata_revision).toBe(revision + 1);
		store.patch_snapshot('a.md', { code_block_heights: [120] });
		store.patch_snapshot('a.md', { scroll_left: 4 });
		expect(store.get_snapshot('a.md')).toEqual({
			scroll_top: 10,
			scroll_left: 4,
			cursor: null,
			code_block_heights: [120]
		});
		store.invalidate_cache_by_path('a.md');
		expect(store.get_cached_note('a.md')).toBeNull();
		expect(store.session_metadata_revision).toBe(revision + 4);
	});
});

describe('TabStore: path changes', () => {
	it('moves the tabs below a renamed folder with everything stored for them', () => {
		const store = store_with('Projects/a.md', 'Projects/B/c.md', 'ProjectsOld/x.md', 'projects/y.md');
		store.activate_tab('Projects/B/c.md');
		store.set_snapshot('Projects/a.md', snapshot(7));
		store.set_cached_note('Projects/B/c.md', note('Projects/B/c.md'));
		store.mark_conflict('Projects/B/c.md');
		const revision = store.session_metadata_revision;
		store.update_tab_path_prefix('Projects/', 'Archive/');
		expect(order(store)).toEqual(['Archive/a.md', 'Archive/B/c.md', 'ProjectsOld/x.md', 'projects/y.md']);
		expect(store.tabs[1].title).toBe('c');
		expect(store.active_tab_id).toBe('Archive/B/c.md');
		expect(store.get_snapshot('Archive/a.md')?.scroll_top).toBe(7);
		expect(store.get_cached_note('Archive/B/c.md')).not.toBeNull();
		expect(store.has_conflict('Archive/B/c.md')).toBe(true);
		expect(store.has_conflict('Projects/B/c.md')).toBe(false);
		expect(store.mru_order).toContain('Archive/a.md');
		expect(store.mru_order).not.toContain('Projects/a.md');
		expect(store.session_metadata_revision).toBe(revision + 1);
		store.update_tab_path_prefix('Nothing/', 'Else/');
		expect(store.session_metadata_revision).toBe(revision + 1);
	});

	it('moves one renamed note', () => {
		const store = store_with('a.md', 'b.md');
		store.set_cached_note('b.md', note('b.md'));
		store.update_tab_path('b.md', 'sub/Renamed.md');
		expect(store.active_tab).toMatchObject({ id: 'sub/Renamed.md', note_path: 'sub/Renamed.md', title: 'Renamed' });
		expect(store.get_cached_note('sub/Renamed.md')).not.toBeNull();
		expect(store.mru_order).toEqual(['sub/Renamed.md', 'a.md']);
	});

	it('leaves one tab for a path another tab is renamed onto', () => {
		const store = store_with('a.md', 'b.md', 'c.md');
		store.activate_tab('b.md');
		store.set_cached_note('b.md', note('b.md', 'old b'));
		store.set_cached_note('a.md', note('a.md', 'from a'));
		store.update_tab_path('a.md', 'b.md');
		expect(order(store)).toEqual(['b.md', 'c.md']);
		expect(store.active_tab_id).toBe('b.md');
		expect(store.get_cached_note('b.md')?.markdown).toBe('from a');
		expect(new Set(store.mru_order).size).toBe(store.mru_order.length);
	});
});
