import { describe, expect, it } from 'vitest';
import { NotesStore, ensure_md_extension, normalize_starred_paths, sort_by_path } from './notes_store.svelte';
import type { FolderMeta, NoteMeta } from './notes_types';
import { folder, note } from '../testing/notes_fixtures';

const paths = (entries: readonly { path: string }[]) => entries.map((entry) => entry.path);

function store_with(notes: NoteMeta[] = [], folders: FolderMeta[] = [], starred: string[] = []): NotesStore {
	const store = new NotesStore();
	store.set_notes(notes);
	store.set_folders(folders);
	store.set_starred_paths(starred);
	return store;
}

describe('module functions', () => {
	it.each([
		['Plan', 'Plan.md'],
		['Plan.md', 'Plan.md'],
		['a/Plan.MD', 'a/Plan.MD.md']
	])('ensure_md_extension(%s) is %s', (path, expected) => {
		expect(ensure_md_extension(path)).toBe(expected);
	});

	it('keeps starred paths trimmed, non-empty and once each, telling letter case apart', () => {
		expect(normalize_starred_paths([' a.md ', '', '  ', 'a.md', 'A.md', 'docs'])).toEqual(['a.md', 'A.md', 'docs']);
	});

	it('sorts by the user order of paths, not by bytes, without touching its input', () => {
		const input = [note('c.md'), note('B.md'), note('a.md')];
		expect(paths(sort_by_path(input))).toEqual(['a.md', 'B.md', 'c.md']);
		expect(paths(input)).toEqual(['c.md', 'B.md', 'a.md']);
	});
});

describe('NotesStore', () => {
	it('adds a note in path order, and keeps the known record of an id it already holds', () => {
		const store = store_with([note('a.md'), note('c.md')]);
		const before = store.notes;
		store.add_note(note('B.md'));
		expect(paths(store.notes)).toEqual(['a.md', 'B.md', 'c.md']);
		expect(before).not.toBe(store.notes);
		store.add_note({ ...note('a.md'), title: 'Other' });
		expect(store.notes[0].title).toBe('a');
	});

	it('renames a note, appending .md, and keeps a heading title but not a file-name title', () => {
		const store = store_with([{ ...note('x/one.md'), title: 'A heading' }, note('x/two.md')], [], ['x/two.md']);
		store.rename_note('x/one.md', 'x/zz');
		store.rename_note('x/two.md', 'x/aa.md');
		expect(store.notes).toEqual([note('x/aa.md'), { ...note('x/zz.md'), title: 'A heading' }]);
		expect(store.starred_paths).toEqual(['x/aa.md']);
	});

	it('lets a renamed note replace what the store knew at its new path', () => {
		const store = store_with([note('a.md'), { ...note('b.md'), size_bytes: 99 }]);
		store.rename_note('b.md', 'a.md');
		expect(store.notes).toEqual([{ ...note('a.md'), size_bytes: 99 }]);
	});

	it('removes a note and its star, exactly by path', () => {
		const store = store_with([note('a.md'), note('A.md')], [], ['a.md', 'A.md']);
		store.remove_note('a.md');
		expect(paths(store.notes)).toEqual(['A.md']);
		expect(store.starred_paths).toEqual(['A.md']);
	});

	it('removes a folder with everything below it, but not a sibling sharing its first letters', () => {
		const store = store_with(
			[note('docs/a.md'), note('docs/x/y/b.md'), note('docs2/c.md'), note('d.md')],
			[folder('docs'), folder('docs/x'), folder('docs/x/y'), folder('docs2')],
			['docs', 'docs/x/y/b.md', 'docs2/c.md']
		);
		store.remove_folder('docs');
		expect(paths(store.notes)).toEqual(['d.md', 'docs2/c.md']);
		expect(paths(store.folders)).toEqual(['docs2']);
		expect(store.starred_paths).toEqual(['docs2/c.md']);
	});

	it('renames a folder in place, below it at every depth, with its stars', () => {
		const store = store_with(
			[note('a/n.md'), note('a/b/m.md'), note('ab.md')],
			[folder('a'), folder('a/b'), folder('ab')],
			['a/b', 'a/n.md', 'ab.md']
		);
		store.rename_folder('a', 'z');
		expect(paths(store.notes)).toEqual(['z/b/m.md', 'z/n.md', 'ab.md']);
		expect(store.notes.map((entry) => entry.id)).toEqual(paths(store.notes));
		expect(paths(store.folders)).toEqual(['z', 'z/b', 'ab']);
		expect(store.starred_paths).toEqual(['z/b', 'z/n.md', 'ab.md']);
	});

	describe('merge_folder_contents', () => {
		it('empties everything for an empty root page', () => {
			const store = store_with([note('a.md'), note('d/b.md')], [folder('d')]);
			store.merge_folder_contents('', { notes: [], subfolders: [] });
			expect(store.notes).toEqual([]);
			expect(store.folders).toEqual([]);
		});

		it('keeps what was loaded below a child that is still listed, at every depth', () => {
			const store = store_with(
				[note('keep/a.md'), note('keep/deep/b.md'), note('gone/c.md'), note('old.md')],
				[folder('keep'), folder('keep/deep'), folder('gone')]
			);
			store.merge_folder_contents('', {
				notes: [{ ...note('new.md'), size_bytes: 5 }],
				subfolders: [folder('keep', 'no_markdown')]
			});
			expect(paths(store.notes)).toEqual(['keep/a.md', 'keep/deep/b.md', 'new.md']);
			expect(store.folders).toEqual([folder('keep', 'no_markdown'), folder('keep/deep')]);
		});

		it('replaces known records of one folder and leaves other folders alone', () => {
			const store = store_with([note('a/x.md'), note('b/y.md')], [folder('a'), folder('b')]);
			store.merge_folder_contents('a', { notes: [{ ...note('a/x.md'), title: 'Fresh' }], subfolders: [] });
			expect(store.notes.map((entry) => `${entry.path}:${entry.title}`)).toEqual(['a/x.md:Fresh', 'b/y.md:y']);
			expect(paths(store.folders)).toEqual(['a', 'b']);
		});

		it('adds a folder it never knew, with an unknown subtree', () => {
			const store = new NotesStore();
			store.merge_folder_contents('p/q', { notes: [note('p/q/r.md')], subfolders: [] });
			expect(store.folders).toEqual([{ path: 'p/q', markdown_subtree: null }]);
		});
	});

	it('appends later pages in arrival order, skipping known entries, and sorts at the next insertion', () => {
		const store = store_with([note('m.md')], [folder('m')]);
		store.append_folder_page('', {
			notes: [note('z.md'), note('m.md'), note('b.md')],
			subfolders: [folder('m'), folder('c')]
		});
		expect(paths(store.notes)).toEqual(['m.md', 'z.md', 'b.md']);
		expect(paths(store.folders)).toEqual(['m', 'c']);
		store.add_note(note('a.md'));
		expect(paths(store.notes)).toEqual(['a.md', 'b.md', 'm.md', 'z.md']);
	});

	it('toggles a trimmed star, telling paths of other letter case apart', () => {
		const store = new NotesStore();
		store.toggle_star_path('  Notes.md ');
		store.toggle_star_path('notes.md');
		store.toggle_star_path('   ');
		expect(store.starred_paths).toEqual(['Notes.md', 'notes.md']);
		expect(store.is_starred_path('NOTES.md')).toBe(false);
		store.toggle_star_path('Notes.md');
		expect(store.starred_paths).toEqual(['notes.md']);
	});

	it('renames stars exactly and by prefix, keeping each path once', () => {
		const store = store_with([], [], ['a.md', 'b.md', 'dir/x.md', 'dir', 'dirt']);
		store.rename_starred_path('a.md', 'b.md');
		expect(store.starred_paths).toEqual(['b.md', 'dir/x.md', 'dir', 'dirt']);
		store.rename_starred_paths_by_prefix('dir', 'new');
		expect(store.starred_paths).toEqual(['b.md', 'new/x.md', 'new', 'dirt']);
		store.remove_starred_paths_by_prefix('new');
		expect(store.starred_paths).toEqual(['b.md', 'dirt']);
	});

	it('moves the dashboard statistics through their states and resets everything', () => {
		const store = store_with([note('a.md')], [folder('d')], ['a.md']);
		store.set_dashboard_stats_loading();
		expect(store.dashboard_stats).toEqual({ status: 'loading', value: null, error: null });
		store.set_dashboard_stats({ note_count: 3, folder_count: 1 });
		expect(store.dashboard_stats).toEqual({ status: 'ready', value: { note_count: 3, folder_count: 1 }, error: null });
		store.set_dashboard_stats_error('vault not found');
		expect(store.dashboard_stats).toEqual({ status: 'error', value: null, error: 'vault not found' });
		store.reset();
		expect([store.notes, store.folders, store.starred_paths]).toEqual([[], [], []]);
		expect(store.dashboard_stats.status).toBe('idle');
	});
});
