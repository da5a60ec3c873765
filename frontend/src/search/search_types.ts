// The records of the file search as the back end sends them and the search views keep them.
import type { PaletteCommand } from './palette_commands';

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

/** A setting as the palette lists it: the entry, its tab, and "<tab> › <section>" as its category. */
export interface PaletteSetting {
	readonly id: string;
	readonly tab: string;
	readonly label: string;
	readonly description: string;
	readonly category: string;
}

export interface CommandItem {
	readonly kind: 'command';
	readonly command: PaletteCommand;
	readonly score: number;
}

export interface SettingItem {
	readonly kind: 'setting';
	readonly setting: PaletteSetting;
	readonly score: number;
}

/** A result of the palette's command mode. */
export type OmnibarItem = CommandItem | SettingItem;
