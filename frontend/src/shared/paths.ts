// Pure text operations on paths. Absolute paths may use either separator; vault-relative note
// paths always use forward slashes.

const DRAFT_PREFIX = 'draft:';

export function draft_path(now_ms: number, title: string): string {
	return `${DRAFT_PREFIX}${now_ms}:${title}`;
}

export function is_draft_path(path: string): boolean {
	return path.startsWith(DRAFT_PREFIX);
}

export function is_absolute_path(path: string): boolean {
	return /^(?:\/|\\\\|[A-Za-z]:[/\\])/.test(path);
}

function last_separator(path: string): number {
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

export function strip_trailing_slashes(path: string): string {
	return to_forward_slashes(path).replace(/\/+$/, '');
}

export function relative_to_root(root: string, path: string): string | null {
	const base = strip_trailing_slashes(root);
	if (base === '') return null;
	const full = to_forward_slashes(path);
	if (!full.startsWith(`${base}/`)) return null;
	const rest = full.slice(base.length + 1);
	return rest === '' ? null : rest;
}

export function absolute_note_path(root: string | null, path: string): string | null {
	if (path === '' || is_draft_path(path)) return null;
	if (is_absolute_path(path)) return to_forward_slashes(path);
	const base = root === null ? '' : strip_trailing_slashes(root);
	if (base === '') return null;
	return `${base}/${to_forward_slashes(path).replace(/^\/+/, '')}`;
}

export function note_parent_path(path: string): string {
	const separator = path.lastIndexOf('/');
	return separator < 0 ? '' : path.slice(0, separator);
}

export function note_title(path: string): string {
	const name = path.slice(path.lastIndexOf('/') + 1);
	return name.endsWith('.md') ? name.slice(0, -'.md'.length) : name;
}

export function same_path_ignoring_case(a: string, b: string): boolean {
	return a.toLowerCase() === b.toLowerCase();
}

export function display_name(path: string): string {
	return is_absolute_path(path) ? absolute_base_name(path) : note_title(path);
}
