// The rows of the sidebar's Starred view: every starred folder and note at the top, whatever
// the filter says, and below each expanded starred folder its known entries, filtered like the
// explorer's.
import { locale_compare } from '$shared/locale_order';
import { is_note_path, last_segment, note_title } from '$shared/paths';
import type { FolderMeta, NoteMeta } from '../core/note_records';
import {
	LOAD_MORE_PREFIX,
	build_sorted_file_tree,
	load_more_row,
	type FileTreeNode,
	type FileTreeRow,
	type FileTreeViewState
} from './file_tree_model';

export interface StarredRowsInput extends Omit<FileTreeViewState, 'expanded_paths'> {
	starred_paths: readonly string[];
	notes: readonly NoteMeta[];
	folders: readonly FolderMeta[];
	/** Row ids of the Starred view's own expanded folders. */
	expanded_ids: ReadonlySet<string>;
}

export const STARRED_ID_PREFIX = 'starred:';

/** Folders first, then notes, each by the whole path in the user's order. */
export function order_starred_paths(paths: readonly string[]): string[] {
	return [...paths].sort((a, b) => {
		const a_note = is_note_path(a);
		if (a_note !== is_note_path(b)) return a_note ? 1 : -1;
		return locale_compare(a, b);
	});
}

/** A starred note the store has not loaded still gets a record, so it can be opened and unstarred. */
export function substitute_note(path: string): NoteMeta {
	const name = note_title(path);
	return { id: path, path, name, title: name, mtime_ms: 0, size_bytes: 0 };
}

function plain_row(id: string, path: string, name: string): FileTreeRow {
	return {
		id,
		path,
		name,
		depth: 0,
		is_folder: false,
		is_expanded: false,
		is_loading: false,
		has_error: false,
		error_message: null,
		note: null,
		parent_path: null,
		is_load_more: false
	};
}

function empty_folder(path: string): FileTreeNode {
	return { name: last_segment(path), path, children: new Map(), note: null, is_folder: true, markdown_subtree: null };
}

/** The node of `path` in a tree built from vault-relative paths, if it is there. */
function find_node(root: FileTreeNode, path: string): FileTreeNode | null {
	let node: FileTreeNode | undefined = root;
	for (const part of path.split('/')) {
		node = node.children.get(part);
		if (node === undefined) return null;
	}
	return node;
}

export function build_starred_rows(input: StarredRowsInput): FileTreeRow[] {
	if (input.starred_paths.length === 0) return [];
	const { expanded_ids, load_states, error_messages, pagination } = input;
	const notes_by_path = new Map(input.notes.map((entry) => [entry.path, entry]));
	const rows: FileTreeRow[] = [];

	const folder_state = (row: FileTreeRow): FileTreeRow => {
		const state = load_states.get(row.path);
		return {
			...row,
			is_folder: true,
			is_expanded: expanded_ids.has(row.id),
			is_loading: state === 'loading',
			has_error: state === 'error',
			error_message: error_messages.get(row.path) ?? null
		};
	};

	const list_below = (starred: string) => {
		const below = `${starred}/`;
		// Vault-relative paths throughout, so the filter's always-visible paths mean the same here.
		const root = build_sorted_file_tree(
			input.notes.filter((entry) => entry.path.startsWith(below)),
			input.folders.filter((entry) => entry.path.startsWith(below))
		);
		const prefix = `${STARRED_ID_PREFIX}${starred}:`;
		const visit = (node: FileTreeNode, depth: number) => {
			for (const child of node.children.values()) {
				if (!input.filter.accepts(child)) continue;
				const row = {
					...plain_row(prefix + child.path.slice(below.length), child.path, child.name),
					depth,
					parent_path: node.path,
					note: child.note
				};
				if (!child.is_folder) {
					rows.push(row);
					continue;
				}
				const folder_row = folder_state(row);
				rows.push(folder_row);
				if (folder_row.is_expanded) visit(child, depth + 1);
			}
			const more = load_more_row(`${prefix}${LOAD_MORE_PREFIX}:${node.path}`, node.path, depth, pagination);
			if (more !== null) rows.push(more);
		};
		visit(find_node(root, starred) ?? empty_folder(starred), 1);
	};

	for (const path of order_starred_paths(input.starred_paths)) {
		if (is_note_path(path)) {
			const note = notes_by_path.get(path) ?? substitute_note(path);
			rows.push({ ...plain_row(`${STARRED_ID_PREFIX}${path}`, path, note.name), note });
			continue;
		}
		const row = folder_state(plain_row(`${STARRED_ID_PREFIX}${path}:`, path, last_segment(path)));
		rows.push(row);
		if (row.is_expanded) list_below(path);
	}
	return rows;
}

/** The expanded ids that still name a row; null when all of them do. */
export function prune_expanded_ids(expanded: ReadonlySet<string>, rows: readonly FileTreeRow[]): Set<string> | null {
	if (expanded.size === 0) return null;
	const ids = new Set(rows.map((row) => row.id));
	const kept = [...expanded].filter((id) => ids.has(id));
	return kept.length === expanded.size ? null : new Set(kept);
}
