import { build_tree_filter, type FileTreeFilter } from '../file_tree/tree_filters';

export interface TreeFilterInputs {
	readonly settings: {
		readonly vault: { readonly show_hidden_files: boolean; readonly show_non_markdown_folders: boolean };
	};
	readonly ui: { readonly filetree: { readonly always_visible_paths: ReadonlySet<string> } };
}

/**
 * The file trees' filter, the same object until one of its inputs changes in content: the tree
 * redraws everything for a new filter, and the UI store replaces its collections on every change.
 */
export function tree_filter_of({ settings, ui }: TreeFilterInputs): () => FileTreeFilter {
	const key = $derived(
		JSON.stringify([
			settings.vault.show_hidden_files,
			settings.vault.show_non_markdown_folders,
			[...ui.filetree.always_visible_paths].sort()
		])
	);
	const filter = $derived.by(() => {
		const [show_hidden, show_other, always_visible] = JSON.parse(key) as [boolean, boolean, string[]];
		return build_tree_filter(show_hidden, show_other, new Set(always_visible));
	});
	return () => filter;
}
