import {
	HOTKEY_CATEGORIES,
	HOTKEY_CATEGORY_ORDER,
	binding_matches_query,
	format_hotkey,
	type HotkeyBinding,
	type HotkeyCategory
} from '../hotkeys';

export interface EditorShortcut {
	label: string;
	key: string;
}

/** The editor's own keys, shown beside the application's bindings. */
export const EDITOR_SHORTCUTS: readonly EditorShortcut[] = [
	{ label: 'Bold', key: 'CmdOrCtrl+B' },
	{ label: 'Italic', key: 'CmdOrCtrl+I' },
	{ label: 'Inline Code', key: 'CmdOrCtrl+E' },
	{ label: 'Strikethrough', key: 'CmdOrCtrl+Alt+X' },
	{ label: 'Heading 1', key: 'CmdOrCtrl+Alt+1' },
	{ label: 'Heading 2', key: 'CmdOrCtrl+Alt+2' },
	{ label: 'Heading 3', key: 'CmdOrCtrl+Alt+3' },
	{ label: 'Code Block', key: 'CmdOrCtrl+Alt+C' },
	{ label: 'Ordered List', key: 'CmdOrCtrl+Alt+7' },
	{ label: 'Bullet List', key: 'CmdOrCtrl+Alt+8' },
	{ label: 'Undo', key: 'CmdOrCtrl+Z' },
	{ label: 'Redo', key: 'CmdOrCtrl+Shift+Z' },
	{ label: 'Indent', key: 'Tab' },
	{ label: 'Outdent', key: 'Shift+Tab' },
	{ label: 'Line Break', key: 'Shift+Enter' }
];

export interface SyntaxRow {
	label: string;
	syntax: string;
}

export const MARKDOWN_SYNTAX: readonly SyntaxRow[] = [
	{ label: 'Heading 1', syntax: '# Heading' },
	{ label: 'Heading 2', syntax: '## Heading' },
	{ label: 'Heading 3', syntax: '### Heading' },
	{ label: 'Bold', syntax: '**bold**' },
	{ label: 'Italic', syntax: '*italic*' },
	{ label: 'Strikethrough', syntax: '~~text~~' },
	{ label: 'Bullet List', syntax: '- item' },
	{ label: 'Ordered List', syntax: '1. item' },
	{ label: 'Task List', syntax: '- [ ] task' },
	{ label: 'Blockquote', syntax: '> quote' },
	{ label: 'Inline Code', syntax: '`code`' },
	{ label: 'Code Block', syntax: '```lang\ncode\n```' },
	{ label: 'Link', syntax: '[text](url)' },
	{ label: 'Image', syntax: '![alt](url)' },
	{ label: 'Wiki Link', syntax: '[[document]]' },
	{ label: 'Horizontal Rule', syntax: '---' },
	{ label: 'Table', syntax: '| A | B |\n|---|---|\n| 1 | 2 |' }
];

const normalise = (query: string) => query.trim().toLowerCase();

export interface BindingSection {
	category: HotkeyCategory;
	title: string;
	bindings: HotkeyBinding[];
}

/** The matching bindings by category, in category order, empty categories left out. */
export function binding_sections(bindings: readonly HotkeyBinding[], query: string): BindingSection[] {
	const matching = bindings.filter((binding) => binding_matches_query(binding, query));
	return HOTKEY_CATEGORY_ORDER.map((category) => ({
		category,
		title: HOTKEY_CATEGORIES[category],
		bindings: matching.filter((binding) => binding.category === category)
	})).filter((section) => section.bindings.length > 0);
}

export function editor_shortcuts_matching(query: string): EditorShortcut[] {
	const q = normalise(query);
	if (q === '') return [...EDITOR_SHORTCUTS];
	return EDITOR_SHORTCUTS.filter(
		(shortcut) =>
			shortcut.label.toLowerCase().includes(q) ||
			shortcut.key.toLowerCase().includes(q) ||
			format_hotkey(shortcut.key).toLowerCase().includes(q)
	);
}

export function syntax_matching(query: string): SyntaxRow[] {
	const q = normalise(query);
	if (q === '') return [...MARKDOWN_SYNTAX];
	return MARKDOWN_SYNTAX.filter((row) => row.label.toLowerCase().includes(q) || row.syntax.toLowerCase().includes(q));
}
