import { ACTION_IDS } from '../core/action_ids';
import { PLATFORM, reveal_label } from '$shared/platform';
import type { HotkeyBinding } from './hotkey_types';

function freeze_binding(binding: HotkeyBinding): HotkeyBinding {
	Object.freeze(binding.keys);
	return Object.freeze(binding);
}

export function build_default_hotkeys(is_macos: boolean): readonly HotkeyBinding[] {
	const on = (mac: string[], elsewhere: string[]) => (is_macos ? mac : elsewhere);
	const bindings: HotkeyBinding[] = [
		{
			action_id: ACTION_IDS.omnibar_open,
			keys: ['CmdOrCtrl+P'],
			phase: 'capture',
			label: 'Search Files',
			description: 'Fuzzy-find a document by path using fzf syntax',
			category: 'general'
		},
		{
			action_id: ACTION_IDS.omnibar_toggle,
			keys: ['CmdOrCtrl+Shift+P'],
			phase: 'capture',
			label: 'Command Palette',
			description: 'Open or close the command palette',
			category: 'general'
		},
		{
			action_id: ACTION_IDS.omnibar_open_recent,
			keys: ['CmdOrCtrl+Shift+E'],
			phase: 'capture',
			label: 'Search Recent Files',
			description: 'Fuzzy-find a file you worked in, from any folder',
			category: 'general'
		},
		{
			action_id: ACTION_IDS.help_open,
			keys: ['F1'],
			phase: 'capture',
			label: 'Open Help',
			description: 'Open the help dialog',
			category: 'general'
		},
		{
			action_id: ACTION_IDS.note_request_save,
			keys: ['CmdOrCtrl+S'],
			phase: 'bubble',
			label: 'Save Document',
			description: 'Save the current document',
			category: 'general'
		},
		{
			action_id: ACTION_IDS.settings_open,
			keys: ['CmdOrCtrl+,'],
			phase: 'capture',
			label: 'Open Settings',
			description: 'Open the settings window',
			category: 'general'
		},
		{
			action_id: ACTION_IDS.ui_toggle_sidebar,
			keys: ['CmdOrCtrl+Shift+B'],
			phase: 'capture',
			label: 'Toggle Sidebar',
			description: 'Show or hide the sidebar',
			category: 'navigation'
		},
		{
			action_id: ACTION_IDS.ui_toggle_outline,
			keys: ['CmdOrCtrl+Shift+L'],
			phase: 'capture',
			label: 'Toggle Document Outline',
			description: "Show or hide the current document's headings in the sidebar",
			category: 'navigation'
		},
		{
			action_id: ACTION_IDS.find_in_file_toggle,
			keys: ['CmdOrCtrl+F'],
			phase: 'capture',
			label: 'Find in File',
			description: 'Search within the current file',
			category: 'navigation'
		},
		{
			action_id: ACTION_IDS.vault_request_change,
			keys: ['CmdOrCtrl+Shift+O'],
			phase: 'capture',
			label: 'Change Vault',
			description: 'Switch to a different vault',
			category: 'navigation'
		},
		{
			action_id: ACTION_IDS.ui_open_vault_dashboard,
			keys: ['CmdOrCtrl+Shift+D'],
			phase: 'capture',
			label: 'Open Vault Dashboard',
			description: 'View vault statistics and overview',
			category: 'navigation'
		},
		{
			action_id: ACTION_IDS.zoom_in,
			keys: ['CmdOrCtrl+='],
			phase: 'capture',
			label: 'Zoom In',
			description: 'Make notes larger by one step',
			category: 'view',
			everywhere: true
		},
		{
			action_id: ACTION_IDS.zoom_out,
			keys: ['CmdOrCtrl+-'],
			phase: 'capture',
			label: 'Zoom Out',
			description: 'Make notes smaller by one step',
			category: 'view',
			everywhere: true
		},
		{
			action_id: ACTION_IDS.zoom_reset,
			keys: ['CmdOrCtrl+0'],
			phase: 'capture',
			label: 'Reset Zoom',
			description: 'Return notes to 100%',
			category: 'view',
			everywhere: true
		},
		{
			action_id: ACTION_IDS.window_new,
			keys: ['CmdOrCtrl+Shift+N'],
			phase: 'capture',
			label: 'New Window',
			description: 'Open another Fennowick window',
			category: 'windows'
		},
		{
			action_id: ACTION_IDS.window_focus_next,
			keys: ['CmdOrCtrl+`'],
			phase: 'capture',
			label: 'Next Window',
			description: 'Focus the next Fennowick window',
			category: 'windows'
		},
		{
			action_id: ACTION_IDS.window_focus_previous,
			keys: ['CmdOrCtrl+Shift+`'],
			phase: 'capture',
			label: 'Previous Window',
			description: 'Focus the previous Fennowick window',
			category: 'windows'
		},
		{
			action_id: ACTION_IDS.tab_close,
			keys: ['CmdOrCtrl+W'],
			phase: 'capture',
			label: 'Close Tab',
			description: 'Close the current tab, or the window once no tab is left',
			category: 'tabs'
		},
		{
			action_id: ACTION_IDS.tab_reopen_closed,
			keys: ['CmdOrCtrl+Shift+T'],
			phase: 'capture',
			label: 'Reopen Closed Tab',
			description: 'Reopen the last closed tab',
			category: 'tabs'
		},
		{
			action_id: ACTION_IDS.tab_next,
			keys: on(['CmdOrCtrl+Shift+]'], ['CmdOrCtrl+Tab', 'CmdOrCtrl+PageDown']),
			phase: 'capture',
			label: 'Next Tab',
			description: 'Switch to the tab on the right',
			category: 'tabs'
		},
		{
			action_id: ACTION_IDS.tab_prev,
			keys: on(['CmdOrCtrl+Shift+['], ['CmdOrCtrl+Shift+Tab', 'CmdOrCtrl+PageUp']),
			phase: 'capture',
			label: 'Previous Tab',
			description: 'Switch to the tab on the left',
			category: 'tabs'
		},
		{
			action_id: ACTION_IDS.tab_go_to_last_used,
			keys: ['CmdOrCtrl+Shift+J'],
			phase: 'capture',
			label: 'Switch to Last Used Tab',
			description: 'Switch to the previously active tab',
			category: 'tabs'
		},
		{
			action_id: ACTION_IDS.tab_move_left,
			keys: ['CmdOrCtrl+Alt+ArrowLeft'],
			phase: 'capture',
			label: 'Move Tab Left',
			description: 'Move current tab to the left',
			category: 'tabs'
		},
		{
			action_id: ACTION_IDS.tab_move_right,
			keys: ['CmdOrCtrl+Alt+ArrowRight'],
			phase: 'capture',
			label: 'Move Tab Right',
			description: 'Move current tab to the right',
			category: 'tabs'
		},
		{
			action_id: ACTION_IDS.app_new_file,
			keys: ['CmdOrCtrl+N'],
			phase: 'bubble',
			label: 'New File',
			description: 'Start a new file in the mounted root, or a scratch one',
			category: 'editing'
		},
		{
			action_id: ACTION_IDS.note_open_external,
			keys: ['CmdOrCtrl+O'],
			phase: 'bubble',
			label: 'Open File',
			description: 'Open a file from anywhere on disk',
			category: 'editing'
		},
		{
			action_id: ACTION_IDS.note_save_as,
			keys: ['CmdOrCtrl+Shift+S'],
			phase: 'bubble',
			label: 'Save File As',
			description: 'Save the current file to a new location on disk',
			category: 'editing'
		},
		{
			action_id: ACTION_IDS.note_print,
			keys: on(['CmdOrCtrl+Alt+P'], ['Alt+Shift+P']),
			phase: 'bubble',
			label: 'Print Document',
			description: 'Print the current document, or save it as a PDF',
			category: 'editing'
		},
		{
			action_id: ACTION_IDS.note_export_pdf,
			keys: [],
			phase: 'bubble',
			label: 'Export Document as PDF',
			description: 'Save the current document as a PDF on one page, without page breaks',
			category: 'editing'
		},
		{
			action_id: ACTION_IDS.tab_reveal_in_file_manager,
			keys: [],
			phase: 'bubble',
			label: reveal_label,
			description: "Show the current document's file in its folder",
			category: 'editing'
		},
		{
			action_id: ACTION_IDS.find_in_file_next,
			keys: ['CmdOrCtrl+G'],
			phase: 'bubble',
			label: 'Find Next',
			description: 'Jump to next search match',
			category: 'editing'
		},
		{
			action_id: ACTION_IDS.find_in_file_prev,
			keys: ['CmdOrCtrl+Shift+G'],
			phase: 'bubble',
			label: 'Find Previous',
			description: 'Jump to previous search match',
			category: 'editing'
		}
	];
	return Object.freeze(bindings.map(freeze_binding));
}

export const DEFAULT_HOTKEYS: readonly HotkeyBinding[] = build_default_hotkeys(PLATFORM.is_macos);
