// What the palette lists for its state: the rows, the headers above them and the text shown when
// there are none.
import type { OmnibarMode } from '../core/ui_dialogs';
import type { RecentFileEntry, RecentFileMatch } from '../recent_files/recent_files_types';
import { RECENT_FILES_VIEW_LIMIT, RECENT_SEARCH_LIMIT } from '../recent_files/recent_files_service';
import { OMNIBAR_SYNTAX_HINT, type PaletteCommand } from '../search/palette_commands';
import type { FileSearchHit, OmnibarItem } from '../search/search_types';
import type { PaletteItem, RecentItem } from './omnibar_types';

export interface OmnibarRowsInput {
	mode: OmnibarMode;
	query: string;
	items: readonly OmnibarItem[];
	file_results: readonly FileSearchHit[];
	file_search_error: string | null;
	recent_files: readonly RecentFileEntry[];
	recent_file_results: readonly RecentFileMatch[];
	/** The commands the window can run, in list order. */
	commands: readonly PaletteCommand[];
	recent_command_ids: readonly string[];
	has_vault: boolean;
}

export interface OmnibarRows {
	rows: PaletteItem[];
	/** Above the first row: "Recent" over recent files. */
	shows_recent_header: boolean;
	/** The index of the first command row under a "Commands" header, or -1. */
	commands_header_at: number;
	/** Shown when there are no rows. */
	empty_text: string;
}

export function placeholder_of(mode: OmnibarMode): string {
	if (mode === 'file') return `Search files \u2014 ${OMNIBAR_SYNTAX_HINT}`;
	if (mode === 'recent') return `Search recent files \u2014 ${OMNIBAR_SYNTAX_HINT}`;
	return 'Search commands and settings';
}

/** The commands run recently first, in the order they were run; the rest in list order. */
export function commands_by_recent_use(
	commands: readonly PaletteCommand[],
	recent_command_ids: readonly string[]
): PaletteCommand[] {
	const by_id = new Map(commands.map((command) => [command.id, command]));
	const recent = recent_command_ids.flatMap((id) => by_id.get(id) ?? []);
	const seen = new Set(recent);
	return [...new Set(recent), ...commands.filter((command) => !seen.has(command))];
}

const recent_items = (entries: readonly RecentFileEntry[], limit: number): RecentItem[] =>
	entries.slice(0, limit).map((entry) => ({ kind: 'recent_file', entry, hit: null }));

export function omnibar_rows(input: OmnibarRowsInput): OmnibarRows {
	const has_query = input.query.trim() !== '';
	const recent = recent_items(
		input.recent_files,
		input.mode === 'recent' ? RECENT_SEARCH_LIMIT : RECENT_FILES_VIEW_LIMIT
	);
	let rows: PaletteItem[];
	let commands_header_at = -1;
	if (input.mode === 'recent') {
		rows = has_query
			? input.recent_file_results.map(({ entry, hit }): RecentItem => ({ kind: 'recent_file', entry, hit }))
			: recent;
	} else if (input.mode === 'file') {
		rows = has_query ? input.file_results.map((hit): PaletteItem => ({ kind: 'file', hit })) : recent;
	} else if (has_query) {
		rows = [...input.items];
	} else {
		const commands = commands_by_recent_use(input.commands, input.recent_command_ids);
		commands_header_at = commands.length > 0 ? recent.length : -1;
		rows = [...recent, ...commands.map((command): PaletteItem => ({ kind: 'command', command, score: 0 }))];
	}
	return {
		rows,
		shows_recent_header: input.mode !== 'recent' && !has_query && recent.length > 0,
		commands_header_at,
		empty_text: empty_text(input, has_query)
	};
}

function empty_text(input: OmnibarRowsInput, has_query: boolean): string {
	if (has_query) {
		// A failed search is not an empty one: say why there is nothing.
		if (input.mode === 'file' && input.has_vault && input.file_search_error !== null) {
			return `Search failed: ${input.file_search_error}`;
		}
		return 'No results found';
	}
	if (input.mode === 'file') return 'Type to search vault files';
	if (input.mode === 'recent') {
		return 'No recent files yet. A file is remembered once you spend a few seconds in it or edit it.';
	}
	return 'No recent files';
}

export function row_id(item: PaletteItem): string {
	switch (item.kind) {
		case 'recent_file':
			return `omni-recent-${item.entry.path}`;
		case 'file':
			return `omni-file-${item.hit.path}`;
		case 'command':
			return `omni-cmd-${item.command.id}`;
		case 'setting':
			return `omni-setting-${item.setting.id}`;
	}
}
