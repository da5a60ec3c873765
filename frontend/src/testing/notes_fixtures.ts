// Note and folder records for tests, shaped as the back end sends them.
import type { FolderMeta, MarkdownSubtree, NoteMeta } from '../notes/notes_types';

export function note(path: string, overrides: Partial<NoteMeta> = {}): NoteMeta {
	const name = path.slice(path.lastIndexOf('/') + 1).replace(/\.md$/, '');
	return { id: path, path, name, title: name, mtime_ms: 1, size_bytes: 10, ...overrides };
}

export function folder(path: string, markdown_subtree: MarkdownSubtree | null = 'has_markdown'): FolderMeta {
	return { path, markdown_subtree };
}
