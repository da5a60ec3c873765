// Which file a document becomes when it is first saved, which path the save dialog proposes, and
// whether a document holds anything worth saving. Pure text work: nothing here touches the disk.
import { draft_title, is_absolute_path, is_draft_path, last_separator, trim_trailing_separators } from '$shared/paths';
import type { NoteMeta } from '../core/note_records';

export const MARKDOWN_EXTENSIONS = ['md', 'markdown', 'mdown', 'mkd', 'mdx', 'txt'] as const;
export const DEFAULT_MARKDOWN_EXTENSION = 'md';
export const UNTITLED_TITLE = 'Untitled';
/** In UTF-16 code units. */
export const FILE_STEM_LIMIT = 200;
// Names other systems refuse as file names; a note synced there must keep its name.
export const RESERVED_FILE_STEMS: readonly string[] = [
	'con',
	'prn',
	'aux',
	'nul',
	...Array.from({ length: 9 }, (_, index) => `com${index + 1}`),
	...Array.from({ length: 9 }, (_, index) => `lpt${index + 1}`)
];

export interface SavePathContext {
	note_path: string;
	note_title: string;
	vault_root_path: string | null;
	vault_is_scratch: boolean;
}

/** What the naming reads of an open note. */
export interface NamedDocument {
	meta: Pick<NoteMeta, 'path'>;
	markdown: string;
	is_dirty: boolean;
}

function file_name_of(path: string): string {
	return path.slice(last_separator(path) + 1);
}

export function title_to_file_name(title: string): string {
	let name = title.trim();
	if (name === '') return '';
	name = name.replaceAll('/', '-');
	if (name.startsWith('.')) name = `_${name.slice(1)}`;
	const dot = name.lastIndexOf('.');
	if (dot > 0) name = name.slice(0, dot);
	name = name.slice(0, FILE_STEM_LIMIT);
	if (RESERVED_FILE_STEMS.includes(name.toLowerCase())) name = `${name}_`;
	return `${name}.${DEFAULT_MARKDOWN_EXTENSION}`;
}

export function has_markdown_extension(name: string): boolean {
	const dot = name.lastIndexOf('.');
	if (dot <= 0) return false;
	return (MARKDOWN_EXTENSIONS as readonly string[]).includes(name.slice(dot + 1).toLowerCase());
}

export function strip_markdown_extension(name: string): string {
	return has_markdown_extension(name) ? name.slice(0, name.lastIndexOf('.')) : name;
}

export function ensure_markdown_extension(path: string): string {
	return has_markdown_extension(file_name_of(path)) ? path : `${path}.${DEFAULT_MARKDOWN_EXTENSION}`;
}

export function join_folder_path(folder: string, name: string): string {
	return `${trim_trailing_separators(folder)}/${name}`;
}

export function save_path_context(
	meta: Pick<NoteMeta, 'path' | 'title'>,
	vault: { path: string; is_scratch?: boolean } | null
): SavePathContext {
	return {
		note_path: meta.path,
		note_title: meta.title,
		vault_root_path: vault?.path ?? null,
		vault_is_scratch: vault?.is_scratch ?? false
	};
}

export function default_file_name(context: SavePathContext): string {
	if (is_draft_path(context.note_path)) {
		const title = draft_title(context.note_path).trim();
		return title_to_file_name(title === '' ? UNTITLED_TITLE : title);
	}
	return file_name_of(context.note_path);
}

export function default_save_folder(context: SavePathContext): string | null {
	const { note_path, vault_root_path } = context;
	if (is_draft_path(note_path)) return context.vault_is_scratch ? null : vault_root_path;
	if (is_absolute_path(note_path)) {
		const separator = last_separator(note_path);
		return separator > 0 ? note_path.slice(0, separator) : null;
	}
	if (vault_root_path === null) return null;
	const slash = note_path.lastIndexOf('/');
	return slash < 0 ? vault_root_path : join_folder_path(vault_root_path, note_path.slice(0, slash));
}

function in_default_folder(context: SavePathContext, name: string): string {
	const folder = default_save_folder(context);
	return folder === null ? name : join_folder_path(folder, name);
}

export function default_save_path(context: SavePathContext): string {
	return in_default_folder(context, default_file_name(context));
}

export function default_save_path_with_extension(context: SavePathContext, extension: string): string {
	return in_default_folder(context, `${strip_markdown_extension(default_file_name(context))}.${extension}`);
}

export function has_content(text: string): boolean {
	return text.trim() !== '';
}

export function note_requires_save(note: NamedDocument): boolean {
	if (note.is_dirty) return true;
	return is_draft_path(note.meta.path) && has_content(note.markdown);
}

export function is_blank_draft(note: NamedDocument | null): boolean {
	return note !== null && is_draft_path(note.meta.path) && !has_content(note.markdown);
}
