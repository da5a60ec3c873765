// One entry of the nested file tree, as the model builds it and the filters read it.
import type { MarkdownSubtree, NoteMeta } from '../core/note_records';

export interface FileTreeNode {
	/** "" for the root. */
	name: string;
	/** "" for the root. */
	path: string;
	children: Map<string, FileTreeNode>;
	note: NoteMeta | null;
	is_folder: boolean;
	markdown_subtree: MarkdownSubtree | null;
}
