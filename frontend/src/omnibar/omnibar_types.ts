import type { RecentFileEntry } from '../recent_files/recent_files_types';
import type { FileSearchHit, OmnibarItem } from '../search/search_types';

export interface FileItem {
	readonly kind: 'file';
	readonly hit: FileSearchHit;
}

/** A file of the recent-files list, with the hit that ranked it when a search found it. */
export interface RecentItem {
	readonly kind: 'recent_file';
	readonly entry: RecentFileEntry;
	readonly hit: FileSearchHit | null;
}

/** A row of the palette. */
export type PaletteItem = OmnibarItem | FileItem | RecentItem;
