// Paths of the recent-files list. A backslash is an ordinary character of a file name on this
// desktop, so nothing here turns it into a slash; paths are compared exactly.
import { is_draft_path, path_joined_to_root } from '$shared/paths';

/**
 * The absolute path of a note: an absolute path as it is, a vault-relative one joined to the root
 * folder with one "/"; null for a draft, an empty path, or a relative path without a root.
 */
export function recent_file_path(root: string | null, path: string): string | null {
	if (path === '' || is_draft_path(path)) return null;
	if (path.startsWith('/')) return path;
	return path_joined_to_root(root, path);
}
