// Pure text operations on paths. Absolute paths may use either separator; vault-relative note
// paths always use forward slashes.

const DRAFT_PREFIX = 'draft:';

export function draft_path(now_ms: number, title: string): string {
	return `${DRAFT_PREFIX}${now_ms}:${title}`;
}

export function is_draft_path(path: string): boolean {
	return path.startsWith(DRAFT_PREFIX);
}

/** The draft's title: what follows "draft:<ms>:". */
export function draft_title(path: string): string {
	const rest = path.slice(DRAFT_PREFIX.length);
	const colon = rest.indexOf(':');
	return colon < 0 ? '' : rest.slice(colon + 1);
}

export function is_absolute_path(path: string): boolean {
	return /^(?:\/|\\\\|[A-Za-z]:[/\\])/.test(path);
}

/** A note of the open vault (vault-relative), a single file outside any vault (absolute), or a draft. */
export type DocumentKind = 'vault' | 'file' | 'draft';

export function document_kind(path: string): DocumentKind {
	if (is_draft_path(path)) return 'draft';
	return is_absolute_path(path) ? 'file' : 'vault';
}

export function last_separator(path: string): number {
	return Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\'));
}

export function absolute_base_name(path: string): string {
	const name = path.slice(last_separator(path) + 1);
	return name === '' ? path : name;
}

export function absolute_parent(path: string): string {
	const separator = last_separator(path);
	return separator > 0 ? path.slice(0, separator) : '';
}

export function to_forward_slashes(path: string): string {
	return path.replaceAll('\\', '/');
}

/** Without its trailing "/" characters; a backslash stays. */
export function trim_trailing_slashes(path: string): string {
	return path.replace(/\/+$/, '');
}

/** Without its trailing "/" and backslash characters. */
export function trim_trailing_separators(path: string): string {
	return path.replace(/[/\\]+$/, '');
}

/** The part of the path below the root folder, or null when it does not lie below it. Exact text. */
export function path_below_root(root: string, path: string): string | null {
	const base = trim_trailing_slashes(root);
	if (base === '' || !path.startsWith(`${base}/`)) return null;
	const rest = path.slice(base.length + 1);
	return rest === '' ? null : rest;
}

/** A relative path joined to the root folder with one "/"; null without a root. Exact text. */
export function path_joined_to_root(root: string | null, path: string): string | null {
	const base = root === null ? '' : trim_trailing_slashes(root);
	if (base === '') return null;
	return `${base}/${path.replace(/^\/+/, '')}`;
}

/** As `path_below_root`, reading either separator as "/". */
export function relative_to_root(root: string, path: string): string | null {
	return path_below_root(to_forward_slashes(root), to_forward_slashes(path));
}

export function absolute_note_path(root: string | null, path: string): string | null {
	if (path === '' || is_draft_path(path)) return null;
	if (is_absolute_path(path)) return to_forward_slashes(path);
	return path_joined_to_root(root === null ? null : to_forward_slashes(root), to_forward_slashes(path));
}

/** A name of exactly one path segment: not empty, without "/", and neither "." nor "..". */
export function is_one_segment(name: string): boolean {
	return name !== '' && !name.includes('/') && name !== '.' && name !== '..';
}

/** The last "/"-separated segment: a vault path's file or folder name. */
export function last_segment(path: string): string {
	return path.slice(path.lastIndexOf('/') + 1);
}

export function note_parent_path(path: string): string {
	const separator = path.lastIndexOf('/');
	return separator < 0 ? '' : path.slice(0, separator);
}

const NOTE_EXTENSION = '.md';

/** A vault's notes are the files whose names end in exactly ".md". */
export function is_note_path(path: string): boolean {
	return path.endsWith(NOTE_EXTENSION);
}

/** The path with ".md" appended unless it already ends in exactly ".md". */
export function ensure_md_extension(path: string): string {
	return is_note_path(path) ? path : `${path}${NOTE_EXTENSION}`;
}

/** The name without a final ".md". */
export function strip_md_extension(name: string): string {
	return is_note_path(name) ? name.slice(0, -NOTE_EXTENSION.length) : name;
}

export function note_title(path: string): string {
	return strip_md_extension(last_segment(path));
}

export function same_path_ignoring_case(a: string, b: string): boolean {
	return a.toLowerCase() === b.toLowerCase();
}

export function display_name(path: string): string {
	return is_absolute_path(path) ? absolute_base_name(path) : note_title(path);
}
