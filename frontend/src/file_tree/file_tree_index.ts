// The file tree kept up to date entry by entry, for vaults of tens of thousands of entries: a
// change costs what it touches, not the whole vault. Each folder keeps the rows of what is
// shown below it; a change redraws only the folders on its way to the root, and the view
// state is compared with the last one so that only folders whose state changed are redrawn.
// Its rows are exactly those of `flatten_file_tree` over the same notes and folders (the tests
// hold the two side by side).
import { upper_bound } from '$shared/upper_bound';
import type { FolderMeta, MarkdownSubtree, NoteMeta } from '../core/note_records';
import {
	compare_tree_nodes,
	load_more_row,
	load_more_row_id,
	type FileTreeNode,
	type FileTreeRow,
	type FileTreeViewState,
	type FolderPagination
} from './file_tree_model';
import type { FileTreeFilter } from './tree_filters';

interface IndexNode extends FileTreeNode {
	children: Map<string, IndexNode>;
	parent: IndexNode | null;
	/** The folder's own listing entry, when the store holds one. */
	listed: boolean;
	listed_subtree: MarkdownSubtree | null;
	/** Notes strictly below. */
	notes_below: number;
	/** Notes at or below plus listed folders at or below: the node exists while this is above 0. */
	refs: number;
	/** Children in tree order, or null when they must be sorted again. */
	order: IndexNode[] | null;
	/** Children added since `order` was last brought up to date. */
	pending: IndexNode[];
	/** The row drawn for this node last time, reused while nothing it shows has changed. */
	row: FileTreeRow | null;
	/** The rows shown below this folder, valid while `segment_epoch` is the index's epoch. */
	segment: FileTreeRow[] | null;
	segment_epoch: number;
}

const NO_CHILDREN: Map<string, IndexNode> = new Map();

// Up to this many additions are put in place one by one; more sort the folder again.
const INSERTIONS_BEFORE_RESORT = 32;

function new_node(name: string, path: string, is_folder: boolean, parent: IndexNode | null): IndexNode {
	return {
		name,
		path,
		children: is_folder ? new Map() : NO_CHILDREN,
		parent,
		note: null,
		is_folder,
		markdown_subtree: null,
		listed: false,
		listed_subtree: null,
		notes_below: 0,
		refs: 0,
		order: [],
		pending: [],
		row: null,
		segment: null,
		segment_epoch: -1
	};
}

function segments(path: string): string[] {
	return path.split('/').filter((segment) => segment !== '');
}

function settle_subtree(node: IndexNode): void {
	if (!node.is_folder) return;
	node.markdown_subtree = node.notes_below > 0 ? 'has_markdown' : node.listed ? node.listed_subtree : null;
}

/** The keys whose entries differ between two collections, either way. */
function changed_keys<V>(before: ReadonlyMap<string, V>, after: ReadonlyMap<string, V>, same: (a: V, b: V) => boolean) {
	const keys: string[] = [];
	for (const [key, value] of after) {
		const old = before.get(key);
		if (old === undefined || !same(old, value)) keys.push(key);
	}
	for (const key of before.keys()) if (!after.has(key)) keys.push(key);
	return keys;
}

function changed_members(before: ReadonlySet<string>, after: ReadonlySet<string>): string[] {
	const keys: string[] = [];
	for (const key of after) if (!before.has(key)) keys.push(key);
	for (const key of before) if (!after.has(key)) keys.push(key);
	return keys;
}

const same_page = (a: FolderPagination, b: FolderPagination) =>
	a.loaded_count === b.loaded_count &&
	a.total_count === b.total_count &&
	a.load_state === b.load_state &&
	a.error_message === b.error_message;

/** What the cached rows were drawn with. */
interface DrawnView {
	expanded_paths: Set<string>;
	load_states: Map<string, string>;
	error_messages: Map<string, string>;
	pagination: Map<string, FolderPagination>;
	filter: FileTreeFilter;
}

export class FileTreeIndex {
	#root = new_node('', '', true, null);
	// Rises to invalidate every cached row list at once.
	#epoch = 0;
	#drawn: DrawnView | null = null;

	get root(): FileTreeNode {
		return this.#root;
	}

	clear(): void {
		this.#root = new_node('', '', true, null);
	}

	has_note(path: string): boolean {
		return this.#find(path)?.note != null;
	}

	has_folder(path: string): boolean {
		return this.#find(path)?.is_folder === true;
	}

	add_note(note: NoteMeta): void {
		const parts = segments(note.path);
		if (parts.length === 0) return;
		const trail = this.#trail(parts.slice(0, -1));
		const parent = trail[trail.length - 1];
		const name = parts[parts.length - 1];
		let leaf = parent.children.get(name);
		if (leaf === undefined) {
			leaf = new_node(name, parent.path === '' ? name : `${parent.path}/${name}`, false, parent);
			this.#attach(parent, leaf);
		} else if (leaf.is_folder) {
			// A note where a folder was: it sorts with the notes now.
			leaf.is_folder = false;
			leaf.markdown_subtree = null;
			parent.order = null;
		}
		const added = leaf.note === null;
		leaf.note = note;
		this.#invalidate(parent);
		if (!added) return;
		leaf.refs += 1;
		for (const folder of trail) {
			folder.refs += 1;
			folder.notes_below += 1;
			settle_subtree(folder);
		}
	}

	remove_note(path: string): void {
		const trail = this.#find_trail(path);
		const leaf = trail?.pop();
		if (trail === null || trail === undefined || leaf === undefined || leaf.note === null) return;
		leaf.note = null;
		leaf.refs -= 1;
		for (const folder of trail) {
			folder.refs -= 1;
			folder.notes_below -= 1;
			settle_subtree(folder);
		}
		this.#invalidate(trail[trail.length - 1]);
		this.#prune([...trail, leaf]);
	}

	add_folder(folder: FolderMeta): void {
		const parts = segments(folder.path);
		if (parts.length === 0) return;
		const trail = this.#trail(parts);
		const node = trail[trail.length - 1];
		node.listed_subtree = folder.markdown_subtree;
		if (!node.listed) {
			node.listed = true;
			for (const entry of trail) entry.refs += 1;
		}
		settle_subtree(node);
		this.#invalidate(node.parent);
	}

	remove_folder(path: string): void {
		const trail = this.#find_trail(path);
		const node = trail?.[trail.length - 1];
		if (trail === null || trail === undefined || node === undefined || !node.listed) return;
		node.listed = false;
		node.listed_subtree = null;
		for (const entry of trail) entry.refs -= 1;
		settle_subtree(node);
		this.#invalidate(node.parent);
		this.#prune(trail);
	}

	/**
	 * Rows of the current tree, as `flatten_file_tree` gives them. The same array comes back
	 * while neither the tree nor the view state changed.
	 */
	rows(view: FileTreeViewState): FileTreeRow[] {
		this.#take_view(view);
		return this.#segment(this.#root, 0);
	}

	/** Forgets what was drawn with a view state that differs from this one. */
	#take_view(view: FileTreeViewState): void {
		const drawn = this.#drawn;
		if (drawn === null || drawn.filter !== view.filter) {
			this.#epoch += 1;
		} else {
			for (const path of changed_members(drawn.expanded_paths, view.expanded_paths)) this.#invalidate_row(path);
			for (const path of changed_keys(drawn.load_states, view.load_states, (a, b) => a === b)) {
				this.#invalidate_row(path);
			}
			for (const path of changed_keys(drawn.error_messages, view.error_messages, (a, b) => a === b)) {
				this.#invalidate_row(path);
			}
			for (const path of changed_keys(drawn.pagination, view.pagination, same_page)) {
				// The folder's own rows end with its load-more row.
				const node = path === '' ? this.#root : this.#find(path);
				if (node !== null) this.#invalidate(node);
			}
		}
		this.#drawn = {
			expanded_paths: new Set(view.expanded_paths),
			load_states: new Map(view.load_states),
			error_messages: new Map(view.error_messages),
			pagination: new Map(view.pagination),
			filter: view.filter
		};
	}

	#segment(node: IndexNode, depth: number): FileTreeRow[] {
		if (node.segment !== null && node.segment_epoch === this.#epoch) return node.segment;
		const view = this.#drawn!;
		const accepts = view.filter.accepts;
		const rows: FileTreeRow[] = [];
		for (const child of this.#ordered(node)) {
			if (!accepts(child)) continue;
			if (!child.is_folder) {
				// Notes have no load state and are never expanded: three lookups fewer per note.
				rows.push(this.#row(child, depth, node, false, undefined, null));
				continue;
			}
			const is_expanded = view.expanded_paths.has(child.path);
			const state = view.load_states.get(child.path);
			rows.push(this.#row(child, depth, node, is_expanded, state, view.error_messages.get(child.path) ?? null));
			if (is_expanded) for (const row of this.#segment(child, depth + 1)) rows.push(row);
		}
		const more = load_more_row(load_more_row_id(node.path), node.path, depth, view.pagination);
		if (more !== null) rows.push(more);
		node.segment = rows;
		node.segment_epoch = this.#epoch;
		return rows;
	}

	#row(
		node: IndexNode,
		depth: number,
		parent: IndexNode,
		is_expanded: boolean,
		state: string | undefined,
		error_message: string | null
	): FileTreeRow {
		const is_loading = state === 'loading';
		const has_error = state === 'error';
		const last = node.row;
		if (
			last !== null &&
			last.is_expanded === is_expanded &&
			last.is_loading === is_loading &&
			last.has_error === has_error &&
			last.error_message === error_message &&
			last.is_folder === node.is_folder &&
			last.note === node.note
		) {
			return last;
		}
		node.row = {
			id: node.path,
			path: node.path,
			name: node.name,
			depth,
			is_folder: node.is_folder,
			is_expanded,
			is_loading,
			has_error,
			error_message,
			note: node.note,
			parent_path: parent === this.#root ? null : parent.path,
			is_load_more: false
		};
		return node.row;
	}

	#ordered(node: IndexNode): IndexNode[] {
		if (node.order === null || node.pending.length > INSERTIONS_BEFORE_RESORT) {
			node.order = [...node.children.values()].sort(compare_tree_nodes);
		} else {
			for (const child of node.pending) node.order.splice(upper_bound(node.order, child, compare_tree_nodes), 0, child);
		}
		node.pending = [];
		return node.order;
	}

	/**
	 * The node's rows, and those of every folder above it, are drawn again. All the way up: a
	 * collapsed folder keeps no valid rows while the folder above it may.
	 */
	#invalidate(node: IndexNode | null): void {
		for (let current = node; current !== null; current = current.parent) current.segment = null;
	}

	/** The node's own row changes, so the rows of the folder holding it are drawn again. */
	#invalidate_row(path: string): void {
		const node = this.#find(path);
		if (node !== null) this.#invalidate(node.parent);
	}

	#attach(parent: IndexNode, child: IndexNode): void {
		parent.children.set(child.name, child);
		if (parent.order !== null) parent.pending.push(child);
		this.#invalidate(parent);
	}

	#detach(parent: IndexNode, child: IndexNode): void {
		parent.children.delete(child.name);
		const pending = parent.pending.indexOf(child);
		if (pending >= 0) parent.pending.splice(pending, 1);
		else if (parent.order !== null) {
			const index = parent.order.indexOf(child);
			if (index >= 0) parent.order.splice(index, 1);
		}
		this.#invalidate(parent);
	}

	/** The root and the folders of the path, created where missing. */
	#trail(parts: readonly string[]): IndexNode[] {
		const trail = [this.#root];
		let node = this.#root;
		for (const part of parts) {
			let child = node.children.get(part);
			if (child === undefined) {
				child = new_node(part, node.path === '' ? part : `${node.path}/${part}`, true, node);
				this.#attach(node, child);
			} else if (!child.is_folder && child.children === NO_CHILDREN) {
				// Something lies below a note's path: the node needs children of its own.
				child.children = new Map();
			}
			trail.push(child);
			node = child;
		}
		return trail;
	}

	/** The root and every node down to the path, or null when it is not in the tree. */
	#find_trail(path: string): IndexNode[] | null {
		const trail = [this.#root];
		let node = this.#root;
		for (const part of segments(path)) {
			const child = node.children.get(part);
			if (child === undefined) return null;
			trail.push(child);
			node = child;
		}
		return trail.length > 1 ? trail : null;
	}

	#find(path: string): IndexNode | null {
		return this.#find_trail(path)?.at(-1) ?? null;
	}

	/** Removes, deepest first, the nodes of a trail that nothing holds any more. */
	#prune(trail: IndexNode[]): void {
		for (let index = trail.length - 1; index > 0; index--) {
			const node = trail[index];
			if (node.refs > 0) return;
			this.#detach(trail[index - 1], node);
		}
	}
}
