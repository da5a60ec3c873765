import { describe, expect, it } from 'vitest';
import { NotesStore } from '../notes/notes_store.svelte';
import type { FolderMeta, MarkdownSubtree, NoteMeta } from '../notes/notes_types';
import { flatten_file_tree, type FileTreeViewState, type FolderLoadState } from './file_tree_model';
import { build_tree_filter } from './tree_filters';
import { folder, note } from '../testing/notes_fixtures';

/** A small deterministic generator, so a failing sequence can be replayed. */
function random_source(seed: number) {
	let state = seed >>> 0;
	const next = () => {
		state = (state * 1_664_525 + 1_013_904_223) >>> 0;
		return state / 2 ** 32;
	};
	return {
		below: (count: number) => Math.floor(next() * count),
		pick: <T>(items: readonly T[]): T => items[Math.floor(next() * items.length)]
	};
}

const NAMES = ['a', 'B', 'a-b', 'é', '.hidden', 'Zeta', 'z', 'a b', '10', '9'];
const SUBTREES: (MarkdownSubtree | null)[] = ['has_markdown', 'no_markdown', 'empty', null];

function random_path(random: ReturnType<typeof random_source>, depth: number): string {
	return Array.from({ length: 1 + random.below(depth) }, () => random.pick(NAMES)).join('/');
}

/** Every listed or implied folder open, and some loading, failed or paged, with a random filter. */
function view_over(store: NotesStore, random: ReturnType<typeof random_source>): FileTreeViewState {
	const folders = new Set<string>(store.folders.map((entry) => entry.path));
	for (const entry of store.notes) {
		const parts = entry.path.split('/');
		for (let end = 1; end < parts.length; end++) folders.add(parts.slice(0, end).join('/'));
	}
	const paths = [...folders];
	const load_states = new Map<string, FolderLoadState>(
		paths
			.filter(() => random.below(4) === 0)
			.map((path) => [path, random.pick(['loading', 'loaded', 'error'] as const)])
	);
	return {
		expanded_paths: new Set(paths.filter(() => random.below(5) !== 0)),
		load_states,
		error_messages: new Map([...load_states].filter(([, state]) => state === 'error').map(([path]) => [path, 'x'])),
		pagination: new Map(
			['', ...paths.slice(0, 3)].map((path) => [
				path,
				{ loaded_count: 1, total_count: 1 + random.below(2), load_state: 'idle' as const, error_message: null }
			])
		),
		filter: build_tree_filter(random.below(2) === 0, random.below(2) === 0, new Set(paths.slice(0, 2)))
	};
}

describe('FileTreeIndex', () => {
	it('gives the rows of the whole tree rebuilt, after every kind of store change', () => {
		for (let seed = 1; seed <= 40; seed++) {
			const random = random_source(seed);
			const store = new NotesStore();
			const md = () => `${random_path(random, 3)}.md`;
			const changes: [string, () => void][] = [
				['add_note', () => store.add_note(note(md()))],
				['add_folder', () => store.add_folder(folder(random_path(random, 3), random.pick(SUBTREES)))],
				['remove_note', () => store.notes.length > 0 && store.remove_note(random.pick(store.notes).id)],
				['remove_folder', () => store.remove_folder(random_path(random, 2))],
				['rename_note', () => store.notes.length > 0 && store.rename_note(random.pick(store.notes).path, md())],
				['rename_folder', () => store.rename_folder(random_path(random, 2), random_path(random, 2))],
				[
					'merge_folder_contents',
					() => {
						const parent = random.below(3) === 0 ? '' : random_path(random, 2);
						const child = (name: string) => (parent === '' ? name : `${parent}/${name}`);
						const notes: NoteMeta[] = Array.from({ length: random.below(4) }, () =>
							note(child(`${random.pick(NAMES)}.md`))
						);
						const subfolders: FolderMeta[] = Array.from({ length: random.below(3) }, () =>
							folder(child(random.pick(NAMES)), random.pick(SUBTREES))
						);
						store.merge_folder_contents(parent, { notes, subfolders });
					}
				],
				[
					'append_folder_page',
					() =>
						store.append_folder_page('', {
							notes: [note(md()), note(md())],
							subfolders: [folder(random_path(random, 2), random.pick(SUBTREES))]
						})
				]
			];
			const done: string[] = [];
			for (let step = 0; step < 60; step++) {
				const [name, change] = random.pick(changes);
				change();
				done.push(name);
				const view = view_over(store, random);
				const expected = flatten_file_tree({ notes: store.notes, folders: store.folders, ...view });
				expect(store.tree.rows(view), `seed ${seed}, after ${done.join(', ')}`).toEqual(expected);
			}
			store.reset_notes_and_folders();
			const view = { ...view_over(store, random), pagination: new Map() };
			expect(store.tree.rows(view)).toEqual([]);
		}
	});

	it('keeps the row of an entry that did not change, and draws a new one when it did', () => {
		const store = new NotesStore();
		store.set_notes([note('a/x.md'), note('b.md')]);
		const view = view_over(store, random_source(7));
		const open = {
			...view,
			expanded_paths: new Set(['a']),
			load_states: new Map(),
			filter: build_tree_filter(true, true)
		};
		const first = store.tree.rows(open);
		store.add_note(note('c.md'));
		const second = store.tree.rows(open);
		expect(second.find((row) => row.path === 'b.md')).toBe(first.find((row) => row.path === 'b.md'));
		const closed = store.tree.rows({ ...open, expanded_paths: new Set() });
		expect(closed.find((row) => row.path === 'a')).not.toBe(second.find((row) => row.path === 'a'));
	});
});
