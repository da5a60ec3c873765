// Lists of notes or folders in the user's order of paths. A vault may hold tens of thousands of
// entries, so a change of a few entries inserts them where they belong instead of sorting the
// whole list again.
import { locale_compare } from '$shared/locale_order';
import { upper_bound } from '$shared/upper_bound';

export interface HasPath {
	path: string;
}

const by_path = (a: HasPath, b: HasPath) => locale_compare(a.path, b.path);

/** A sorted copy; equal paths keep their order. */
export function sort_by_path<T extends HasPath>(entries: readonly T[]): T[] {
	return [...entries].sort(by_path);
}

/**
 * The sorted list with the additions in their places: the same result as sorting the
 * concatenation, each addition after the entries it sorts equal to.
 */
export function insert_sorted<T extends HasPath>(sorted: readonly T[], additions: readonly T[]): T[] {
	if (additions.length === 0) return sorted.slice();
	if (additions.length === 1) {
		const result = sorted.slice();
		result.splice(upper_bound(sorted, additions[0], by_path), 0, additions[0]);
		return result;
	}
	const ordered = sort_by_path(additions);
	const result: T[] = new Array(sorted.length + ordered.length);
	let written = 0;
	let position = 0;
	for (const entry of ordered) {
		const next = upper_bound(sorted, entry, by_path, position);
		while (position < next) result[written++] = sorted[position++];
		result[written++] = entry;
	}
	while (position < sorted.length) result[written++] = sorted[position++];
	return result;
}
