// The file tree drawn from flat data: the notes and folders the window knows, nested, sorted,
// filtered and flattened into the rows the view draws. Pure functions; the sidebar recomputes
// the rows whenever an input changes.
import { locale_compare } from '$shared/locale_order';
import type { FolderMeta, NoteMeta } from '../core/note_records';
import type { FolderLoadState, FolderPagination } from '../core/ui_dialogs';
import type { FileTreeFilter } from './tree_filters';
import type { FileTreeNode } from './tree_node';
import { is_path_within } from './tree_paths';

export type { FileTreeNode } from './tree_node';

export interface FileTreeRow {
	id: string;
	path: string;
	name: string;
	depth: number;
	is_folder: boolean;
	is_expanded: boolean;
	is_loading: boolean;
	has_error: boolean;
	error_message: string | null;
	note: NoteMeta | null;
	parent_path: string | null;
	is_load_more: boolean;
}

export type { FolderLoadState, FolderPagination };

/** The tree's view state: which folders are open, how far each is loaded. */
export interface FileTreeViewState {
	expanded_paths: ReadonlySet<string>;
	/** A missing entry counts as "unloaded". */
	load_states: ReadonlyMap<string, FolderLoadState>;
	error_messages: ReadonlyMap<string, string>;
	/** The vault root's key is "". */
	pagination: ReadonlyMap<string, FolderPagination>;
	filter: FileTreeFilter;
}

export interface FlattenInput extends FileTreeViewState {
	notes: readonly NoteMeta[];
	folders: readonly FolderMeta[];
}

export const LOAD_MORE_PREFIX = '__load_more__';

function new_node(name: string, path: string, is_folder: boolean): FileTreeNode {
	return { name, path, children: new Map(), note: null, is_folder, markdown_subtree: null };
}

function segments(path: string): string[] {
	return path.split('/').filter((segment) => segment !== '');
}

/** The folder node of `name` below `parent`, created when missing. */
function child_of(parent: FileTreeNode, name: string): FileTreeNode {
	let node = parent.children.get(name);
	if (node === undefined) {
		node = new_node(name, parent.path === '' ? name : `${parent.path}/${name}`, true);
		parent.children.set(name, node);
	}
	return node;
}

/** Nests the flat lists. Every folder that holds a known note is marked as holding Markdown. */
export function build_file_tree(notes: readonly NoteMeta[], folders: readonly FolderMeta[]): FileTreeNode {
	const root = new_node('', '', true);
	for (const note of notes) {
		const parts = segments(note.path);
		if (parts.length === 0) continue;
		let node = root;
		for (let index = 0; index < parts.length - 1; index++) {
			node = child_of(node, parts[index]);
			node.markdown_subtree = 'has_markdown';
		}
		const leaf = child_of(node, parts[parts.length - 1]);
		leaf.note = note;
		leaf.is_folder = false;
	}
	for (const folder of folders) {
		let node = root;
		for (const part of segments(folder.path)) node = child_of(node, part);
		if (node !== root && node.markdown_subtree !== 'has_markdown') node.markdown_subtree = folder.markdown_subtree;
	}
	return root;
}

/** Folders before notes, each group in the user's order of names. */
export function compare_tree_nodes(a: FileTreeNode, b: FileTreeNode): number {
	if (a.is_folder !== b.is_folder) return a.is_folder ? -1 : 1;
	return locale_compare(a.name, b.name);
}

function sorted_children(node: FileTreeNode): FileTreeNode[] {
	return [...node.children.values()].sort(compare_tree_nodes);
}

/** A copy of the tree whose every level lists its children in order. */
export function sort_file_tree(node: FileTreeNode): FileTreeNode {
	const copy: FileTreeNode = { ...node, children: new Map() };
	for (const child of sorted_children(node)) copy.children.set(child.name, sort_file_tree(child));
	return copy;
}

/** Orders a tree nobody else holds yet, without copying it. */
function sort_in_place(node: FileTreeNode): void {
	if (node.children.size === 0) return;
	const ordered = sorted_children(node);
	node.children.clear();
	for (const child of ordered) {
		node.children.set(child.name, child);
		sort_in_place(child);
	}
}

/** `build_file_tree` and `sort_file_tree` in one, for a tree that is only flattened. */
export function build_sorted_file_tree(notes: readonly NoteMeta[], folders: readonly FolderMeta[]): FileTreeNode {
	const root = build_file_tree(notes, folders);
	sort_in_place(root);
	return root;
}

export function load_more_row_id(folder_path: string): string {
	return LOAD_MORE_PREFIX + (folder_path === '' ? 'root' : folder_path);
}

/** The row that stands for a paged folder's entries not loaded yet; null when all are. */
export function load_more_row(
	id: string,
	folder_path: string,
	depth: number,
	pagination: ReadonlyMap<string, FolderPagination>
): FileTreeRow | null {
	const page = pagination.get(folder_path);
	if (page === undefined || page.loaded_count >= page.total_count) return null;
	return {
		id,
		path: id,
		name: '',
		depth,
		is_folder: false,
		is_expanded: false,
		is_loading: page.load_state === 'loading',
		has_error: page.load_state === 'error',
		error_message: page.error_message,
		note: null,
		parent_path: folder_path,
		is_load_more: true
	};
}

/**
 * The rows of an already sorted tree: the accepted children of the root and of every expanded
 * folder, depth first, each paged folder's children followed by its load-more row.
 */
export function flatten_sorted_tree(root: FileTreeNode, view: FileTreeViewState): FileTreeRow[] {
	const rows: FileTreeRow[] = [];
	const { expanded_paths, load_states, error_messages, pagination } = view;
	const accepts = view.filter.accepts;
	const visit = (node: FileTreeNode, depth: number, parent_path: string | null) => {
		for (const child of node.children.values()) {
			if (!accepts(child)) continue;
			const state = load_states.get(child.path);
			const is_expanded = expanded_paths.has(child.path);
			rows.push({
				id: child.path,
				path: child.path,
				name: child.name,
				depth,
				is_folder: child.is_folder,
				is_expanded,
				is_loading: state === 'loading',
				has_error: state === 'error',
				error_message: error_messages.get(child.path) ?? null,
				note: child.note,
				parent_path,
				is_load_more: false
			});
			if (child.is_folder && is_expanded) visit(child, depth + 1, child.path);
		}
		const more = load_more_row(load_more_row_id(node.path), node.path, depth, pagination);
		if (more !== null) rows.push(more);
	};
	visit(root, 0, null);
	return rows;
}

export function flatten_file_tree(input: FlattenInput): FileTreeRow[] {
	return flatten_sorted_tree(build_sorted_file_tree(input.notes, input.folders), input);
}

/**
 * The rows of the scope folder and below it, the scope folder first at depth 0. A scope that is
 * not among the rows (gone, or hidden by the filter) leaves nothing.
 */
export function scope_file_tree_rows(rows: readonly FileTreeRow[], scope: string | null): FileTreeRow[] {
	if (scope === null) return rows as FileTreeRow[];
	const scope_row = rows.find((row) => !row.is_load_more && row.path === scope);
	if (scope_row === undefined) return [];
	const shift = scope_row.depth;
	const kept: FileTreeRow[] = [];
	for (const row of rows) {
		const inside = row.is_load_more
			? row.parent_path !== null && is_path_within(row.parent_path, scope)
			: is_path_within(row.path, scope);
		if (inside) kept.push(shift === 0 ? row : { ...row, depth: Math.max(0, row.depth - shift) });
	}
	return kept;
}
