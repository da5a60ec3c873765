// The commands of the palette's command mode, in the order they are listed, and the actions they
// run.
import { reveal_label } from '$shared/platform';
import { ACTION_IDS, type ActionId } from '../core/action_ids';

export type PaletteIcon =
	| 'file-plus'
	| 'app-window'
	| 'file-input'
	| 'save'
	| 'printer'
	| 'file-down'
	| 'folder-search'
	| 'file-search'
	| 'clock'
	| 'folder-open'
	| 'settings'
	| 'keyboard'
	| 'list-tree'
	| 'zoom-in'
	| 'zoom-out'
	| 'search'
	| 'refresh-cw';

export interface PaletteCommand {
	readonly id: string;
	readonly label: string;
	readonly description: string;
	readonly keywords: readonly string[];
	readonly icon: PaletteIcon;
}

export const OMNIBAR_SEARCH_DELAY_MS = 40;
export const OMNIBAR_FILE_SEARCH_LIMIT = 50;
export const RECENT_COMMANDS_SAVE_DELAY_MS = 1_000;
export const OMNIBAR_SYNTAX_HINT = "'exact ^prefix suffix$ !invert a | b";

const command = (
	id: string,
	label: string,
	description: string,
	keywords: readonly string[],
	icon: PaletteIcon
): PaletteCommand => Object.freeze({ id, label, description, keywords: Object.freeze([...keywords]), icon });

export const PALETTE_COMMANDS: readonly PaletteCommand[] = Object.freeze([
	command(
		'create_new_note',
		'Create new document',
		'Create an untitled document in the current folder',
		['new', 'add', 'create', 'note', 'file', 'document'],
		'file-plus'
	),
	command(
		'new_window',
		'New window',
		'Open another Fennowick window',
		['new', 'window', 'open', 'second', 'split', 'another'],
		'app-window'
	),
	command(
		'open_file',
		'Open file',
		'Open any Markdown file from anywhere on disk',
		['open', 'file', 'disk', 'browse', 'external', 'standalone'],
		'file-input'
	),
	command(
		'save_file_as',
		'Save file as',
		'Save the current file to a new location on disk',
		['save', 'as', 'copy', 'export', 'disk', 'outside', 'standalone'],
		'save'
	),
	command(
		'print_note',
		'Print document',
		'Print the current document, or save it as a PDF',
		['print', 'printer', 'pdf', 'paper', 'page', 'export'],
		'printer'
	),
	command(
		'export_pdf',
		'Export document as PDF',
		'Save the current document as a PDF on one long page, with no page breaks',
		['export', 'pdf', 'save', 'page', 'continuous', 'long', 'print'],
		'file-down'
	),
	command(
		'reveal_note',
		reveal_label,
		"Show the current document's file in its folder",
		['reveal', 'show', 'finder', 'explorer', 'folder', 'location', 'file', 'path', 'containing'],
		'folder-search'
	),
	command(
		'search_files',
		'Search files',
		'Fuzzy-find a document by path using fzf syntax',
		['find', 'search', 'file', 'note', 'path', 'fuzzy', 'goto', 'fzf'],
		'file-search'
	),
	command(
		'search_recent_files',
		'Search recent files',
		'Fuzzy-find a file you worked in, from any folder',
		['recent', 'history', 'reopen', 'last', 'search', 'file', 'fuzzy', 'fzf'],
		'clock'
	),
	command(
		'change_vault',
		'Change vault',
		'Switch to a different vault',
		['switch', 'vault', 'folder', 'workspace', 'change', 'open'],
		'folder-open'
	),
	command(
		'open_settings',
		'Settings',
		'Open application settings',
		['settings', 'preferences', 'config', 'options', 'configure'],
		'settings'
	),
	command(
		'open_hotkeys',
		'Keyboard Shortcuts',
		'Configure keyboard shortcuts and hotkeys',
		['hotkeys', 'keyboard', 'shortcuts', 'keybindings', 'keys', 'remap', 'bindings'],
		'keyboard'
	),
	command(
		'show_vault_dashboard',
		'Show vault dashboard',
		'Open vault dashboard overview',
		['dashboard', 'vault', 'overview', 'stats', 'activity'],
		'folder-open'
	),
	command(
		'show_outline',
		'Toggle document outline',
		"Show or hide the current document's headings in the sidebar",
		['outline', 'headings', 'toc', 'contents', 'structure', 'navigate', 'sidebar'],
		'list-tree'
	),
	command(
		'zoom_in',
		'Zoom in',
		'Make notes larger by one step',
		['zoom', 'in', 'bigger', 'larger', 'magnify', 'scale'],
		'zoom-in'
	),
	command(
		'zoom_out',
		'Zoom out',
		'Make notes smaller by one step',
		['zoom', 'out', 'smaller', 'shrink', 'scale'],
		'zoom-out'
	),
	command(
		'zoom_reset',
		'Reset zoom',
		'Return notes to 100%',
		['zoom', 'reset', 'actual', 'size', '100', 'default', 'scale'],
		'search'
	),
	command(
		'check_for_update',
		'Check for updates',
		'Ask the update server whether a newer Fennowick exists',
		['update', 'upgrade', 'version', 'release', 'new', 'check'],
		'refresh-cw'
	)
]);

/** How many recently run commands are remembered: one of each. */
export const RECENT_COMMANDS_LIMIT = PALETTE_COMMANDS.length;

export interface PaletteCommandAction {
	readonly action_id: ActionId;
	readonly args: readonly unknown[];
}

const runs = (action_id: ActionId, ...args: unknown[]): PaletteCommandAction => Object.freeze({ action_id, args });

export const PALETTE_COMMAND_ACTIONS: Readonly<Record<string, PaletteCommandAction>> = Object.freeze({
	create_new_note: runs(ACTION_IDS.note_create),
	new_window: runs(ACTION_IDS.window_new),
	open_file: runs(ACTION_IDS.note_open_external),
	save_file_as: runs(ACTION_IDS.note_save_as),
	print_note: runs(ACTION_IDS.note_print),
	export_pdf: runs(ACTION_IDS.note_export_pdf),
	reveal_note: runs(ACTION_IDS.tab_reveal_in_file_manager),
	search_files: runs(ACTION_IDS.omnibar_open),
	search_recent_files: runs(ACTION_IDS.omnibar_open_recent),
	change_vault: runs(ACTION_IDS.vault_request_change),
	open_settings: runs(ACTION_IDS.settings_open),
	open_hotkeys: runs(ACTION_IDS.settings_open, 'hotkeys'),
	show_vault_dashboard: runs(ACTION_IDS.ui_open_vault_dashboard),
	show_outline: runs(ACTION_IDS.ui_toggle_outline),
	zoom_in: runs(ACTION_IDS.zoom_in),
	zoom_out: runs(ACTION_IDS.zoom_out),
	zoom_reset: runs(ACTION_IDS.zoom_reset),
	check_for_update: runs(ACTION_IDS.update_check)
});

/** The commands whose action the window runs, in list order. */
export function runnable_commands(has_action: (action_id: string) => boolean): PaletteCommand[] {
	return PALETTE_COMMANDS.filter((command) => has_action(PALETTE_COMMAND_ACTIONS[command.id].action_id));
}

/** 100 for a label that starts with the query, 80 one that holds it, 60 a keyword, 40 the description. */
export function command_match_score(command: PaletteCommand, q: string): number {
	const label = command.label.toLowerCase();
	if (label.startsWith(q)) return 100;
	if (label.includes(q)) return 80;
	if (command.keywords.some((keyword) => keyword.toLowerCase().includes(q))) return 60;
	if (command.description.toLowerCase().includes(q)) return 40;
	return 0;
}
