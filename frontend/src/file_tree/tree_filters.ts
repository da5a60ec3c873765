// Which tree entries the sidebar shows, from the vault's display settings.
import type { FileTreeNode } from './tree_node';

export interface FileTreeFilter {
	/** Names the combination, so views can tell two filters apart without comparing functions. */
	id: string;
	accepts: (node: FileTreeNode) => boolean;
}

export const ACCEPT_ALL: FileTreeFilter = Object.freeze({ id: 'accept_all', accepts: () => true });

export const HIDE_HIDDEN_ENTRIES: FileTreeFilter = Object.freeze({
	id: 'hide_hidden_entries',
	accepts: (node: FileTreeNode) => !node.name.startsWith('.')
});

/** Notes always; a folder unless it is known to hold no note at any depth. */
export const MARKDOWN_FOLDERS_ONLY: FileTreeFilter = Object.freeze({
	id: 'markdown_folders_only',
	accepts: (node: FileTreeNode) =>
		!node.is_folder || node.markdown_subtree === null || node.markdown_subtree === 'has_markdown'
});

export function always_visible_paths_filter(paths: ReadonlySet<string>): FileTreeFilter {
	return { id: 'always_visible_paths', accepts: (node) => paths.has(node.path) };
}

/** All members must accept; "accept_all" members add nothing. */
export function combine_filters(filters: readonly FileTreeFilter[]): FileTreeFilter {
	const active = filters.filter((filter) => filter.id !== ACCEPT_ALL.id);
	if (active.length === 0) return ACCEPT_ALL;
	if (active.length === 1) return active[0];
	return {
		id: active.map((filter) => filter.id).join('+'),
		accepts: (node) => {
			for (const filter of active) if (!filter.accepts(node)) return false;
			return true;
		}
	};
}

/** The filter, except that the given paths always pass. */
export function with_always_visible(filter: FileTreeFilter, paths: ReadonlySet<string>): FileTreeFilter {
	if (filter.id === ACCEPT_ALL.id) return filter;
	const visible = always_visible_paths_filter(paths);
	return {
		id: `${filter.id}|${visible.id}`,
		accepts: (node) => visible.accepts(node) || filter.accepts(node)
	};
}

export function build_tree_filter(
	show_hidden_files: boolean,
	show_non_markdown_folders: boolean,
	always_visible_paths?: ReadonlySet<string> | null
): FileTreeFilter {
	const parts: FileTreeFilter[] = [];
	if (!show_hidden_files) parts.push(HIDE_HIDDEN_ENTRIES);
	if (!show_non_markdown_folders) parts.push(MARKDOWN_FOLDERS_ONLY);
	if (parts.length === 0) return ACCEPT_ALL;
	const combined = combine_filters(parts);
	if (always_visible_paths === null || always_visible_paths === undefined || always_visible_paths.size === 0) {
		return combined;
	}
	return with_always_visible(combined, always_visible_paths);
}
