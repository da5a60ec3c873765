import { ensure_md_extension, last_segment, strip_md_extension } from '$shared/paths';
import { FileTreeIndex } from '../file_tree/file_tree_index';
import { insert_sorted, sort_by_path, type HasPath } from './sorted_by_path';
import type { FolderContents, FolderMeta, FolderStats, NoteMeta } from './notes_types';

export { sort_by_path } from './sorted_by_path';

export type DashboardStatsStatus = 'idle' | 'loading' | 'ready' | 'error';

export interface DashboardStats {
	status: DashboardStatsStatus;
	value: FolderStats | null;
	error: string | null;
}

const IDLE_STATS: DashboardStats = Object.freeze({ status: 'idle', value: null, error: null });

export { ensure_md_extension } from '$shared/paths';

/**
 * Trimmed, without empty entries, each path once. Paths are compared exactly: on these file
 * systems Notes.md and notes.md are two notes, and each may be starred.
 */
export function normalize_starred_paths(paths: readonly string[]): string[] {
	const kept = new Set<string>();
	for (const entry of paths) {
		const trimmed = entry.trim();
		if (trimmed !== '') kept.add(trimmed);
	}
	return [...kept];
}

function replace_prefix(path: string, old_path: string, new_path: string): string {
	if (path === old_path) return new_path;
	if (path.startsWith(`${old_path}/`)) return new_path + path.slice(old_path.length);
	return path;
}

/** A list, and how many of its first entries are known to be in path order. */
interface Ordered<T> {
	list: T[];
	sorted_upto: number;
}

/** The entries the test keeps, in their order, with the sorted part shrunk by what left it. */
function keep<T>(entries: Ordered<T>, test: (entry: T) => boolean, dropped: T[]): Ordered<T> {
	const list: T[] = [];
	let sorted_upto = 0;
	entries.list.forEach((entry, index) => {
		if (!test(entry)) {
			dropped.push(entry);
			return;
		}
		list.push(entry);
		if (index < entries.sorted_upto) sorted_upto += 1;
	});
	return { list, sorted_upto };
}

/**
 * One folder's fresh page applied to a list in one pass: entries outside the folder stay,
 * entries of children that are gone are dropped, entries the page has are replaced in place
 * (the key is the path); the page's other entries are returned as additions.
 */
function apply_page<T extends HasPath>(
	entries: Ordered<T>,
	prefix: string,
	is_fresh: (entry: T) => boolean,
	page: readonly T[],
	key: (entry: T) => string,
	dropped: T[]
): [Ordered<T>, T[]] {
	const by_key = new Map(page.map((entry) => [key(entry), entry]));
	const list: T[] = [];
	let sorted_upto = 0;
	entries.list.forEach((entry, index) => {
		let kept = entry;
		if (entry.path.startsWith(prefix)) {
			if (!is_fresh(entry)) {
				dropped.push(entry);
				return;
			}
			const update = by_key.get(key(entry));
			if (update !== undefined) {
				by_key.delete(key(entry));
				kept = update;
			}
		}
		list.push(kept);
		if (index < entries.sorted_upto) sorted_upto += 1;
	});
	return [{ list, sorted_upto }, [...by_key.values()]];
}

/** All of it in path order: what came after the sorted part is put in place with the additions. */
function sorted<T extends HasPath>(entries: Ordered<T>, added: readonly T[] = []): Ordered<T> {
	const { list, sorted_upto } = entries;
	const unsorted = sorted_upto === list.length ? added : [...list.slice(sorted_upto), ...added];
	const head = sorted_upto === list.length ? list : list.slice(0, sorted_upto);
	const result = unsorted.length === 0 ? list : insert_sorted(head, unsorted);
	return { list: result, sorted_upto: result.length };
}

/**
 * The window's picture of the open vault: the notes and folders loaded so far, the starred
 * paths and the dashboard's statistics. Every operation assigns new arrays; none changes one in
 * place, so a reader of a field sees each change. The file tree of the same entries is kept up
 * to date with them change by change (`tree`; `tree_version` rises with each change).
 */
export class NotesStore {
	notes = $state.raw<NoteMeta[]>([]);
	folders = $state.raw<FolderMeta[]>([]);
	starred_paths = $state.raw<string[]>([]);
	dashboard_stats = $state.raw<DashboardStats>(IDLE_STATS);
	tree_version = $state(0);
	readonly tree = new FileTreeIndex();

	// How many leading entries of each list are in path order: pages appended later stay in
	// arrival order behind them until an operation that sorts puts them in place.
	#notes_sorted_upto = 0;
	#folders_sorted_upto = 0;

	set_notes(list: readonly NoteMeta[]): void {
		this.#change_notes([...this.notes], sorted({ list: [...list], sorted_upto: 0 }), list);
	}

	/** An id already known keeps its record. */
	add_note(meta: NoteMeta): void {
		// A note's id is its path, which the tree looks up without going through the list.
		if (this.tree.has_note(meta.id)) return;
		this.#change_notes([], sorted(this.#ordered_notes(), [meta]), [meta]);
	}

	remove_note(id: string): void {
		const removed: NoteMeta[] = [];
		const kept = keep(this.#ordered_notes(), (note) => note.id !== id, removed);
		if (removed.length > 0) this.#change_notes(removed, kept, []);
		this.remove_starred_path(id);
	}

	/** A title taken from a heading stays; a title that was the file name follows the new name. */
	rename_note(old_path: string, new_path: string): void {
		const path = ensure_md_extension(new_path);
		const name = strip_md_extension(last_segment(path));
		const dropped: NoteMeta[] = [];
		// The renamed note takes the place of anything the store knew at its new path.
		const others = keep(this.#ordered_notes(), (note) => note.path !== old_path && note.path !== path, dropped);
		const renamed = dropped
			.filter((note) => note.path === old_path)
			.map((note) => {
				const keeps_title = note.title !== '' && note.title !== note.name;
				return { ...note, id: path, path, name, title: keeps_title ? note.title : name };
			});
		if (renamed.length > 0) this.#change_notes(dropped, sorted(others, renamed), renamed);
		this.rename_starred_path(old_path, path);
	}

	set_folders(list: readonly FolderMeta[]): void {
		this.#change_folders([...this.folders], sorted({ list: [...list], sorted_upto: 0 }), list);
	}

	add_folder(entry: FolderMeta): void {
		if (this.folders.some((folder) => folder.path === entry.path)) return;
		this.#change_folders([], sorted(this.#ordered_folders(), [entry]), [entry]);
	}

	/** The folder with everything below it; a sibling that merely shares the name's start stays. */
	remove_folder(path: string): void {
		const below = `${path}/`;
		const gone_notes: NoteMeta[] = [];
		const gone_folders: FolderMeta[] = [];
		const notes = keep(this.#ordered_notes(), (note) => !note.path.startsWith(below), gone_notes);
		const folders = keep(
			this.#ordered_folders(),
			(folder) => folder.path !== path && !folder.path.startsWith(below),
			gone_folders
		);
		this.#change_notes(gone_notes, notes, []);
		this.#change_folders(gone_folders, folders, []);
		this.remove_starred_paths_by_prefix(path);
	}

	/**
	 * Paths change in place; the lists keep their order. What the store knew at the new paths was
	 * replaced on disk by the folder that moved there, and leaves the store.
	 */
	rename_folder(old_path: string, new_path: string): void {
		const moves = (path: string) => path === old_path || path.startsWith(`${old_path}/`);
		const replaced = (path: string) => !moves(path) && (path === new_path || path.startsWith(`${new_path}/`));
		const renamed = <T extends HasPath>(entries: Ordered<T>, relocate: (entry: T, path: string) => T) => {
			const before: T[] = [];
			const after: T[] = [];
			const kept = keep(entries, (entry) => !replaced(entry.path), before);
			const list = kept.list.map((entry) => {
				if (!moves(entry.path)) return entry;
				const moved = relocate(entry, new_path + entry.path.slice(old_path.length));
				before.push(entry);
				after.push(moved);
				return moved;
			});
			return { before, after, next: { list, sorted_upto: after.length > 0 ? 0 : kept.sorted_upto } };
		};
		const notes = renamed(this.#ordered_notes(), (note, path) => ({ ...note, id: path, path }));
		const folders = renamed(this.#ordered_folders(), (folder, path) => ({ ...folder, path }));
		this.#change_notes(notes.before, notes.next, notes.after);
		this.#change_folders(folders.before, folders.next, folders.after);
		this.rename_starred_paths_by_prefix(old_path, new_path);
	}

	/**
	 * A fresh first page of one folder: its children that are gone are dropped with everything
	 * below them, the others are replaced or added, and what was loaded below children that
	 * remain stays.
	 */
	merge_folder_contents(folder_path: string, contents: Pick<FolderContents, 'notes' | 'subfolders'>): void {
		const prefix = folder_path === '' ? '' : `${folder_path}/`;
		const children = new Set<string>();
		const child_name = (path: string) => {
			const rest = path.slice(prefix.length);
			const slash = rest.indexOf('/');
			return slash < 0 ? rest : rest.slice(0, slash);
		};
		for (const entry of [...contents.subfolders, ...contents.notes]) children.add(child_name(entry.path));
		const is_fresh = (entry: HasPath) => children.has(child_name(entry.path));

		const stale_notes: NoteMeta[] = [];
		const [notes, new_notes] = apply_page(
			this.#ordered_notes(),
			prefix,
			is_fresh,
			contents.notes,
			(note) => note.id,
			stale_notes
		);
		this.#change_notes(stale_notes, sorted(notes, new_notes), contents.notes);

		const stale_folders: FolderMeta[] = [];
		const [folders, new_folders] = apply_page(
			this.#ordered_folders(),
			prefix,
			is_fresh,
			contents.subfolders,
			(folder) => folder.path,
			stale_folders
		);
		const own: FolderMeta[] = [];
		if (folder_path !== '' && ![...folders.list, ...new_folders].some((folder) => folder.path === folder_path)) {
			own.push({ path: folder_path, markdown_subtree: null });
		}
		this.#change_folders(stale_folders, sorted(folders, [...new_folders, ...own]), [...contents.subfolders, ...own]);
	}

	/** A later page, in arrival order; entries already known are skipped. */
	append_folder_page(_folder_path: string, contents: Pick<FolderContents, 'notes' | 'subfolders'>): void {
		const note_ids = new Set(this.notes.map((note) => note.id));
		const new_notes = contents.notes.filter((note) => !note_ids.has(note.id) && note_ids.add(note.id));
		const folder_paths = new Set(this.folders.map((folder) => folder.path));
		const new_folders = contents.subfolders.filter(
			(folder) => !folder_paths.has(folder.path) && folder_paths.add(folder.path)
		);
		if (new_notes.length > 0) {
			this.#change_notes([], { list: [...this.notes, ...new_notes], sorted_upto: this.#notes_sorted_upto }, new_notes);
		}
		if (new_folders.length > 0) {
			const list = [...this.folders, ...new_folders];
			this.#change_folders([], { list, sorted_upto: this.#folders_sorted_upto }, new_folders);
		}
	}

	reset_notes_and_folders(): void {
		this.notes = [];
		this.folders = [];
		this.#notes_sorted_upto = 0;
		this.#folders_sorted_upto = 0;
		this.tree.clear();
		this.tree_version += 1;
	}

	set_starred_paths(list: readonly string[]): void {
		this.starred_paths = normalize_starred_paths(list);
	}

	toggle_star_path(path: string): void {
		const trimmed = path.trim();
		if (trimmed === '') return;
		this.starred_paths = this.starred_paths.includes(trimmed)
			? this.starred_paths.filter((entry) => entry !== trimmed)
			: [...this.starred_paths, trimmed];
	}

	is_starred_path(path: string): boolean {
		return this.starred_paths.includes(path);
	}

	remove_starred_path(path: string): void {
		if (!this.starred_paths.includes(path)) return;
		this.starred_paths = this.starred_paths.filter((entry) => entry !== path);
	}

	remove_starred_paths_by_prefix(path: string): void {
		const below = `${path}/`;
		const kept = this.starred_paths.filter((entry) => entry !== path && !entry.startsWith(below));
		if (kept.length !== this.starred_paths.length) this.starred_paths = kept;
	}

	rename_starred_path(old_path: string, new_path: string): void {
		if (!this.starred_paths.includes(old_path)) return;
		this.starred_paths = normalize_starred_paths(
			this.starred_paths.map((entry) => (entry === old_path ? new_path : entry))
		);
	}

	rename_starred_paths_by_prefix(old_path: string, new_path: string): void {
		const below = `${old_path}/`;
		if (!this.starred_paths.some((entry) => entry === old_path || entry.startsWith(below))) return;
		this.starred_paths = normalize_starred_paths(
			this.starred_paths.map((entry) => replace_prefix(entry, old_path, new_path))
		);
	}

	set_dashboard_stats_loading(): void {
		this.dashboard_stats = { status: 'loading', value: null, error: null };
	}

	set_dashboard_stats(stats: FolderStats): void {
		this.dashboard_stats = { status: 'ready', value: stats, error: null };
	}

	set_dashboard_stats_error(error: string): void {
		this.dashboard_stats = { status: 'error', value: null, error };
	}

	clear_dashboard_stats(): void {
		this.dashboard_stats = IDLE_STATS;
	}

	reset(): void {
		this.reset_notes_and_folders();
		this.starred_paths = [];
		this.clear_dashboard_stats();
	}

	#ordered_notes(): Ordered<NoteMeta> {
		return { list: this.notes, sorted_upto: this.#notes_sorted_upto };
	}

	#ordered_folders(): Ordered<FolderMeta> {
		return { list: this.folders, sorted_upto: this.#folders_sorted_upto };
	}

	/** The new list, and the tree told what left it and what entered (or was replaced). */
	#change_notes(removed: readonly NoteMeta[], next: Ordered<NoteMeta>, added: readonly NoteMeta[]): void {
		this.notes = next.list;
		this.#notes_sorted_upto = next.sorted_upto;
		for (const note of removed) this.tree.remove_note(note.path);
		for (const note of added) this.tree.add_note(note);
		this.tree_version += 1;
	}

	#change_folders(removed: readonly FolderMeta[], next: Ordered<FolderMeta>, added: readonly FolderMeta[]): void {
		this.folders = next.list;
		this.#folders_sorted_upto = next.sorted_upto;
		for (const folder of removed) this.tree.remove_folder(folder.path);
		for (const folder of added) this.tree.add_folder(folder);
		this.tree_version += 1;
	}
}
