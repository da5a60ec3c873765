// Path arithmetic of moves and renames, and the check a move passes before anything is sent.
// Paths are vault-relative and compared exactly: the file systems here tell letter case apart.
import { last_segment, note_parent_path } from '$shared/paths';
import type { MoveItem } from '../core/note_records';

/** The path an item gets inside the target folder ("" is the vault root). */
export function move_target_path(path: string, target_folder: string): string {
	const name = last_segment(path);
	return target_folder === '' ? name : `${target_folder}/${name}`;
}

/** The candidate is the ancestor or lies below it; nothing lies within the root's empty path. */
export function is_path_within(candidate: string, ancestor: string): boolean {
	if (ancestor === '') return false;
	return candidate === ancestor || candidate.startsWith(`${ancestor}/`);
}

/** The path with its leading `old_prefix` segment(s) replaced; any other path unchanged. */
export function remap_path_prefix(path: string, old_prefix: string, new_prefix: string): string {
	if (path === old_prefix) return new_prefix;
	if (path.startsWith(`${old_prefix}/`)) return new_prefix + path.slice(old_prefix.length);
	return path;
}

/**
 * Why the move must not be sent, or null. The whole move is refused on the first problem; a
 * selection holding a folder and something inside it is refused too, since the folder carries
 * it along.
 */
export function validate_move(items: readonly MoveItem[], target_folder: string): string | null {
	if (items.length === 0) return 'no items selected';
	for (const item of items) {
		if (item.path === '') return 'invalid source path';
		if (item.is_folder && is_path_within(target_folder, item.path)) return 'cannot move folder into itself';
		if (move_target_path(item.path, target_folder) === item.path) return 'item already in target folder';
	}
	// By ancestors rather than pairs: a drag re-checks on every pointer move, with any selection.
	const folders = new Set(items.filter((item) => item.is_folder).map((item) => item.path));
	if (folders.size === 0) return null;
	for (const item of items) {
		for (let ancestor = note_parent_path(item.path); ancestor !== ''; ancestor = note_parent_path(ancestor)) {
			if (folders.has(ancestor)) return 'selection contains nested folder items';
		}
	}
	return null;
}
