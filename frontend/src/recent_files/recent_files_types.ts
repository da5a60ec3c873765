import type { FileSearchHit } from '../search/search_types';

/** One file of the recent-files list: its absolute path, its title and its last visit (ms). */
export interface RecentFileEntry {
	path: string;
	title: string;
	last_visited_at: number;
}

/** A recent file that matched a search, with the hit that ranked it. */
export interface RecentFileMatch {
	entry: RecentFileEntry;
	hit: FileSearchHit;
}
