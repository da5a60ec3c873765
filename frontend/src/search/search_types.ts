// The records of the file search as the back end sends them and the search views keep them.

/**
 * One ranked path. `name_offset` (where the file name begins) and `match_indices` (the matched
 * characters, ascending) count UTF-16 units, the unit in which a string is sliced here; a matched
 * character covers its whole grapheme cluster.
 */
export interface FileSearchHit {
	path: string;
	name_offset: number;
	score: number;
	match_indices: number[];
}

/** One occurrence of the find-in-file query: its line from 1 and its column from 1 (UTF-16 units). */
export interface InFileMatch {
	line: number;
	column: number;
}

/** A result of the palette's command mode; the palette defines its kinds. */
export interface OmnibarItem {
	readonly kind: string;
	readonly score: number;
}
