// Paths of the recent-files list. A backslash is an ordinary character of a file name on this
// desktop, so nothing here turns it into a slash; paths are compared exactly.
import { is_draft_path } from '$shared/paths';

function without_trailing_slashes(path: string): string {
	return path.replace(/\/+$/, '');
}

/**
 * The absolute path of a note: an absolute path as it is, a vault-relative one joined to the root
 * folder with one "/"; null for a draft, an empty path, or a relative path without a root.
 */
export function recent_file_path(root: string | null, path: string): string | null {
	if (path === '' || is_draft_path(path)) return null;
	if (path.startsWith('/')) return path;
	const base = root === null ? '' : without_trailing_slashes(root);
	if (base === '') return null;
	return `${base}/${path.replace(/^\/+/, '')}`;
}

/** The part of the path below the root, or null when it does not lie below it. */
export function path_within_root(root: string, path: string): string | null {
	const base = without_trailing_slashes(root);
	if (base === '' || !path.startsWith(`${base}/`)) return null;
	const rest = path.slice(base.length + 1);
	return rest === '' ? null : rest;
}

/** The text before the last "/", or the empty text. */
export function parent_dir(path: string): string {
	const slash = path.lastIndexOf('/');
	return slash < 0 ? '' : path.slice(0, slash);
}
