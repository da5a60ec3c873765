// How a recent file is shown: by the recent-files view and the palette's recent mode.
import { note_parent_path, note_title, path_below_root } from '$shared/paths';
import type { FileSearchHit } from '../search/search_types';
import type { RecentFileEntry } from './recent_files_types';

export { relative_time_label } from '$shared/relative_time';

export function recent_file_title(entry: RecentFileEntry): string {
	return entry.title !== '' ? entry.title : note_title(entry.path);
}

/** The folder to show: the parent folder, below the root when the file lies inside it. */
export function recent_file_location(path: string, root: string | null): string {
	const shown = (root === null ? null : path_below_root(root, path)) ?? path;
	const folder = note_parent_path(shown);
	if (folder !== '') return folder;
	return shown.startsWith('/') ? '/' : '';
}

/** Where the file name begins, in UTF-16 units: the hit's offset, else just after the last "/". */
export function name_offset_of(entry: RecentFileEntry, hit: Pick<FileSearchHit, 'name_offset'> | null): number {
	if (hit !== null) return hit.name_offset;
	return entry.path.lastIndexOf('/') + 1;
}

export interface MatchSegment {
	text: string;
	matched: boolean;
}

function segments_of(path: string, from: number, to: number, matched: ReadonlySet<number>): MatchSegment[] {
	const segments: MatchSegment[] = [];
	let at = from;
	while (at < to) {
		// A character outside the basic plane is two units; it is matched (or not) as one.
		const unit_length = (path.codePointAt(at) ?? 0) > 0xffff ? 2 : 1;
		const is_matched = matched.has(at);
		const text = path.slice(at, at + unit_length);
		const last = segments.at(-1);
		if (last !== undefined && last.matched === is_matched) last.text += text;
		else segments.push({ text, matched: is_matched });
		at += unit_length;
	}
	return segments;
}

/**
 * The path as runs of matched and unmatched characters, split at the name offset into the folder
 * part and the name part. Offsets and indices are UTF-16 units, as the back end counts them.
 */
export function split_match_segments(
	path: string,
	offset: number,
	match_indices: readonly number[]
): { directory: MatchSegment[]; name: MatchSegment[] } {
	const at = Math.min(Math.max(offset, 0), path.length);
	const matched = new Set(match_indices);
	return { directory: segments_of(path, 0, at, matched), name: segments_of(path, at, path.length, matched) };
}
