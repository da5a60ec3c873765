import type { HotkeyBinding } from '../../../hotkeys';

/** A small set of default bindings for the hotkey editor's tests: both phases, several keys, none. */
export const TEST_BINDINGS: readonly HotkeyBinding[] = [
	{
		action_id: 'note.request_save',
		keys: ['CmdOrCtrl+S'],
		phase: 'bubble',
		label: 'Save Document',
		description: 'Save the current document',
		category: 'general'
	},
	{
		action_id: 'note.save_as',
		keys: ['CmdOrCtrl+Shift+S'],
		phase: 'bubble',
		label: 'Save File As',
		description: 'Save under another name',
		category: 'general'
	},
	{
		action_id: 'tab.close',
		keys: ['CmdOrCtrl+W'],
		phase: 'capture',
		label: 'Close Tab',
		description: 'Close the current tab',
		category: 'tabs'
	},
	{
		action_id: 'tab.next',
		keys: ['CmdOrCtrl+Tab', 'CmdOrCtrl+PageDown'],
		phase: 'capture',
		label: 'Next Tab',
		description: 'Show the next tab',
		category: 'tabs'
	},
	{
		action_id: 'note.export_pdf',
		keys: [],
		phase: 'bubble',
		label: 'Export Document as PDF',
		description: 'Save the current document as a PDF',
		category: 'editing'
	}
];
