// The file tree's cost per change on a large vault, for `make bench`: the rows the sidebar
// recomputes when the notes store or the tree's view state changes. Bundled and run both in
// Node and inside the application's web view (e2e/bench/file_tree.mjs).
import { NotesStore } from './notes_store.svelte';
import type { FolderMeta, NoteMeta } from './notes_types';
import { flatten_file_tree, type FileTreeViewState } from '../file_tree/file_tree_model';
import { build_tree_filter } from '../file_tree/tree_filters';

const WORDS = ['Alpha', 'beta', 'Gamma', 'délta', 'Epsilon', 'zeta', 'Ēta', 'theta', 'Iota', 'kappa', 'Lambda', 'mu'];

/** Top folders of subfolders of notes, names in mixed case with digits and accents; about `entries` in all. */
export function synthetic_vault(entries: number): { notes: NoteMeta[]; folders: FolderMeta[] } {
	const notes: NoteMeta[] = [];
	const folders: FolderMeta[] = [];
	const per_folder = 49;
	const subfolders = 25;
	for (let top = 0; notes.length + folders.length < entries; top++) {
		const top_path = `${WORDS[top % WORDS.length]} ${top}`;
		folders.push({ path: top_path, markdown_subtree: 'has_markdown' });
		for (let sub = 0; sub < subfolders && notes.length + folders.length < entries; sub++) {
			const sub_path = `${top_path}/${WORDS[(top + sub) % WORDS.length].toLowerCase()}-${sub}`;
			folders.push({ path: sub_path, markdown_subtree: sub % 7 === 0 ? 'no_markdown' : 'has_markdown' });
			for (let index = 0; index < per_folder && notes.length + folders.length < entries; index++) {
				const word = WORDS[(index * 7 + sub) % WORDS.length];
				const path = `${sub_path}/${word} note ${(index * 37) % per_folder}.md`;
				notes.push({ id: path, path, name: path, title: word, mtime_ms: 0, size_bytes: 100 });
			}
		}
	}
	return { notes, folders };
}

function view_of(expanded: Iterable<string>): FileTreeViewState {
	return {
		expanded_paths: new Set(expanded),
		load_states: new Map(),
		error_messages: new Map(),
		pagination: new Map(),
		filter: build_tree_filter(false, false, new Set(['new folder']))
	};
}

export interface FileTreeBench {
	entries: number;
	rows_expanded: number;
	rows_collapsed: number;
	/** One change each, followed by the rows the sidebar draws; each call makes a fresh change. */
	changes: Record<FileTreeChange, () => unknown>;
}

export type FileTreeChange =
	'full_rebuild' | 'rows_expanded' | 'add_note' | 'add_note_collapsed' | 'merge_page' | 'expand_folder';

/**
 * A store holding the vault and the changes to time: `full_rebuild` nests, sorts and flattens
 * the whole vault from the flat lists (every folder open); `rows_expanded` draws the rows again
 * with nothing changed; `add_note` adds a note and draws every folder open, `add_note_collapsed`
 * the same with only the top folders shown; `merge_page` merges a fresh page of 200 notes into
 * a folder; `expand_folder` opens one more folder.
 */
export function create_file_tree_bench(entries = 50_000): FileTreeBench {
	const { notes, folders } = synthetic_vault(entries);
	const store = new NotesStore();
	store.set_notes(notes);
	store.set_folders(folders);
	const all_open = view_of(folders.map((folder) => folder.path));
	const none_open = view_of([]);
	let added = 0;
	const add_note = () => {
		const path = `${folders[1].path}/Added ${added++}.md`;
		store.add_note({ id: path, path, name: path, title: path, mtime_ms: 0, size_bytes: 0 });
	};
	let merged = 0;
	const merge_page = () => {
		const folder = folders[(merged++ * 26 + 1) % folders.length].path;
		const page = Array.from({ length: 200 }, (_, index) => {
			const path = `${folder}/Page note ${merged}-${index}.md`;
			return { id: path, path, name: path, title: path, mtime_ms: 0, size_bytes: 0 };
		});
		store.merge_folder_contents(folder, { notes: page, subfolders: [] });
	};
	const top = folders.filter((folder) => !folder.path.includes('/')).map((folder) => folder.path);
	let opened = 0;
	const changes: FileTreeBench['changes'] = {
		full_rebuild: () => flatten_file_tree({ notes: store.notes, folders: store.folders, ...all_open }),
		rows_expanded: () => store.tree.rows(all_open),
		add_note: () => {
			add_note();
			return store.tree.rows(all_open);
		},
		add_note_collapsed: () => {
			add_note();
			return store.tree.rows(none_open);
		},
		merge_page: () => {
			merge_page();
			return store.tree.rows(all_open);
		},
		expand_folder: () => store.tree.rows(view_of([...top, folders[opened++ % folders.length].path]))
	};
	// Warm the engine's compiled code before anything is timed.
	for (let warm = 0; warm < 3; warm++) {
		changes.full_rebuild();
		changes.rows_expanded();
	}
	return {
		entries: notes.length + folders.length,
		rows_expanded: store.tree.rows(all_open).length,
		rows_collapsed: store.tree.rows(none_open).length,
		changes
	};
}

/** The median wall time of `runs` calls of a change, in ms. */
export function time_change(bench: FileTreeBench, change: FileTreeChange, runs: number): number {
	const times: number[] = [];
	for (let run = 0; run < runs; run++) {
		const start = performance.now();
		bench.changes[change]();
		times.push(performance.now() - start);
	}
	times.sort((a, b) => a - b);
	const middle = times.length >> 1;
	return times.length % 2 ? times[middle] : (times[middle - 1] + times[middle]) / 2;
}
