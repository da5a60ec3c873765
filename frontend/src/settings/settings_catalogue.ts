// Everything the Settings window shows, as one constant table: it also feeds the settings search
// of the command palette and gives every key its human label for error messages.
import { hotkey_search_forms, type HotkeyBinding } from '../hotkeys';
import { PLATFORM } from '$shared/platform';
import { MONO_FONT_OPTIONS, SANS_FONT_OPTIONS, type FontOption } from './font_options';
import {
	SETTING_RANGES,
	ZOOM_STEPS,
	type GlobalSettings,
	type SettingRange,
	type VaultSettings
} from './settings_schema';

export const SETTINGS_TABS = ['appearance', 'typography', 'syntax', 'files', 'hotkeys'] as const;
export type SettingsTabId = (typeof SETTINGS_TABS)[number];

export const SETTINGS_TAB_LABELS: Readonly<Record<SettingsTabId, string>> = Object.freeze({
	appearance: 'Appearance',
	typography: 'Typography',
	syntax: 'Syntax & Code',
	files: 'Files',
	hotkeys: 'Hotkeys'
});

export type SectionView = 'rows' | 'theme_cards' | 'accent_tool' | 'heading_colors' | 'syntax_preview' | 'hotkeys';

export interface SettingsSection {
	id: string;
	tab: SettingsTabId;
	title: string;
	description: string;
	view: SectionView;
	columns: number;
}

export interface ControlOption {
	value: string | number;
	label: string;
}

export type SettingsControl =
	| { kind: 'theme_cards' }
	| { kind: 'segmented'; options: readonly ControlOption[] }
	| { kind: 'select'; options: readonly ControlOption[] }
	| { kind: 'slider'; range: SettingRange }
	| { kind: 'font'; family: 'sans' | 'mono'; options: readonly FontOption[] }
	| { kind: 'switch' }
	| { kind: 'text'; placeholder: string }
	| { kind: 'color'; alpha: boolean }
	| { kind: 'reveal'; file: 'log' | 'settings' }
	| { kind: 'hotkeys' };

export type SettingsEntryScope = 'global' | 'vault' | 'theme' | 'app';

/** What the entries' conditions read of the settings store. */
export interface SettingsConditionView {
	readonly global: Readonly<GlobalSettings>;
	readonly vault: Readonly<VaultSettings>;
}

export type SettingsCondition = (settings: SettingsConditionView) => boolean;

export interface SettingsEntry {
	id: string;
	tab: SettingsTabId;
	section: string;
	scope: SettingsEntryScope;
	/** The setting key or colour field; absent for items of the application itself. */
	key?: string;
	label: string;
	description: string;
	keywords: readonly string[];
	control: SettingsControl;
	disabled_when?: SettingsCondition;
	shown_when?: SettingsCondition;
}

const section = (
	id: string,
	title: string,
	description: string,
	view: SectionView = 'rows',
	columns = 1
): SettingsSection => ({ id, tab: id.split('.')[0] as SettingsTabId, title, description, view, columns });

export const SETTINGS_SECTIONS: readonly SettingsSection[] = Object.freeze([
	section('appearance.themes', 'Theme Presets', 'Curated editor color base & surface aesthetic.', 'theme_cards'),
	section(
		'appearance.accent',
		'Global Accent Color',
		'Buttons, links, focus rings and selections take this color.',
		'accent_tool'
	),
	section(
		'appearance.headings',
		'Heading Color Hierarchy',
		'Customize distinctive colors for markdown heading tiers (H1–H6).',
		'heading_colors'
	),
	section('appearance.text', 'Text Colors', 'Body text, links and emphasis in the editor.'),
	section('appearance.blocks', 'Blocks', 'Quotes and tables.'),
	section(
		'appearance.window',
		'Window',
		'How large notes are drawn, the surface behind the editor and the glass of floating panes.'
	),
	section('typography.font', 'Text Font', 'The face of body text and headings.'),
	section('typography.text', 'Text', 'Size and rhythm of body text.'),
	section('typography.headings', 'Headings', 'Weight and size of each heading level.', 'rows', 2),
	section('typography.column', 'Reading Column', 'How wide the text runs and the room around it.'),
	section('typography.emphasis', 'Emphasis & Blocks', 'Bold text, quotes and table cells.'),
	section('syntax.markdown', 'Markdown', 'How Fennowick writes Markdown.'),
	section('syntax.code_font', 'Code Font', 'The face of code blocks and inline code.'),
	section('syntax.code_blocks', 'Code Blocks', 'Fenced code blocks.'),
	section('syntax.inline_code', 'Inline Code', 'Code spans inside a paragraph.'),
	section('syntax.highlighting', 'Syntax Highlighting', 'The token colors of the active theme.', 'syntax_preview'),
	section('files.vault', 'Vault', 'These settings belong to the vault chosen above.'),
	section('files.saving', 'Saving', 'When edits reach the disk.'),
	section('files.windows', 'Windows & Startup', 'Where a new window lands and how a window closes.'),
	section('files.app_files', 'App Files', 'Files Fennowick keeps for itself.'),
	section('hotkeys.bindings', 'Keyboard Shortcuts', 'Click a shortcut to record a new key.', 'hotkeys')
]);

// Builders that keep each entry one line of the catalogue table.

interface EntryText {
	label: string;
	description: string;
	keywords: readonly string[];
}

type EntryExtras = Pick<SettingsEntry, 'disabled_when' | 'shown_when'>;

function setting(
	tab: SettingsTabId,
	section_name: string,
	scope: 'global' | 'vault',
	key: string,
	text: EntryText,
	control: SettingsControl,
	extras: EntryExtras = {}
): SettingsEntry {
	return { id: `${tab}.${key}`, tab, section: `${tab}.${section_name}`, scope, key, ...text, control, ...extras };
}

function color(
	tab: SettingsTabId,
	section_name: string,
	field: string,
	label: string,
	description: string,
	own_keywords: readonly string[],
	alpha = false
): SettingsEntry {
	return {
		id: `${tab}.${field}`,
		tab,
		section: `${tab}.${section_name}`,
		scope: 'theme',
		key: field,
		label,
		description,
		keywords: ['color', 'colour', ...own_keywords],
		control: { kind: 'color', alpha }
	};
}

function app_item(
	tab: SettingsTabId,
	section_name: string,
	name: string,
	text: EntryText,
	control: SettingsControl
): SettingsEntry {
	return { id: `${tab}.${name}`, tab, section: `${tab}.${section_name}`, scope: 'app', ...text, control };
}

const text = (label: string, description: string, keywords: readonly string[]): EntryText => ({
	label,
	description,
	keywords
});

const slider = (key: string): SettingsControl => ({ kind: 'slider', range: SETTING_RANGES[key] });
const segmented = (...options: [string, string][]): SettingsControl => ({
	kind: 'segmented',
	options: options.map(([value, label]) => ({ value, label }))
});
const select = (...options: [string, string][]): SettingsControl => ({
	kind: 'select',
	options: options.map(([value, label]) => ({ value, label }))
});
const SWITCH: SettingsControl = { kind: 'switch' };

const LEVELS = [1, 2, 3, 4, 5, 6] as const;

const heading_color_entries = LEVELS.map((n) =>
	color('appearance', 'headings', `heading_${n}_color`, `H${n} Color`, `Color of level-${n} headings`, [
		'heading',
		'header',
		`h${n}`,
		'hierarchy',
		'tier'
	])
);

const heading_size_entries = LEVELS.map((n) =>
	setting(
		'typography',
		'headings',
		'global',
		`heading_${n}_size`,
		text(`H${n} Size`, `Font size of level-${n} headings`, ['heading', 'header', `h${n}`, 'size']),
		slider(`heading_${n}_size`)
	)
);

const APPEARANCE_ENTRIES: SettingsEntry[] = [
	app_item(
		'appearance',
		'themes',
		'theme',
		text('Theme', 'The color design of every window', [
			'theme',
			'preset',
			'palette',
			'colors',
			'obsidian',
			'solarized',
			'nordic',
			'paper',
			'custom'
		]),
		{ kind: 'theme_cards' }
	),
	setting(
		'appearance',
		'themes',
		'global',
		'appearance_mode',
		text('Appearance', 'Light, dark, or the variant the system shows', [
			'mode',
			'dark',
			'light',
			'system',
			'scheme',
			'night',
			'auto'
		]),
		segmented(['light', 'Light'], ['dark', 'Dark'], ['system', 'System'])
	),
	color('appearance', 'accent', 'accent_color', 'Accent Color', 'Buttons, links, focus rings and selections', [
		'accent',
		'tint',
		'primary',
		'hue',
		'brand'
	]),
	...heading_color_entries,
	color('appearance', 'text', 'editor_text_color', 'Body Text', 'The main editor text', [
		'text',
		'body',
		'foreground',
		'paragraph'
	]),
	color('appearance', 'text', 'link_color', 'Links', 'Hyperlinks and wiki links', ['link', 'url', 'hyperlink', 'wiki']),
	color('appearance', 'text', 'bold_color', 'Bold Text', 'Text marked as strong', ['bold', 'strong', 'emphasis']),
	color('appearance', 'text', 'italic_color', 'Italic Text', 'Text marked as emphasis', ['italic', 'emphasis', 'em']),
	color(
		'appearance',
		'text',
		'highlight_bg',
		'Highlight Background',
		'Behind highlighted text',
		['highlight', 'mark', 'background', 'bg', 'marker'],
		true
	),
	color('appearance', 'text', 'highlight_text_color', 'Highlight Text', 'Highlighted text itself', [
		'highlight',
		'mark',
		'text'
	]),
	color(
		'appearance',
		'text',
		'selection_bg',
		'Selection',
		'Behind selected text in the editor',
		['selection', 'select', 'background'],
		true
	),
	color('appearance', 'text', 'caret_color', 'Caret', 'The text cursor', ['caret', 'cursor', 'insertion']),
	color('appearance', 'blocks', 'blockquote_border_color', 'Quote Border', 'The bar beside a blockquote', [
		'blockquote',
		'quote',
		'border',
		'bar'
	]),
	color(
		'appearance',
		'blocks',
		'blockquote_bg_color',
		'Quote Background',
		'Behind a blockquote',
		['blockquote', 'quote', 'background', 'bg'],
		true
	),
	color('appearance', 'blocks', 'blockquote_text_color', 'Quote Text', 'Text inside a blockquote', [
		'blockquote',
		'quote',
		'text'
	]),
	color('appearance', 'blocks', 'table_border_color', 'Table Border', 'Cell lines and table outlines', [
		'table',
		'border',
		'grid',
		'cell'
	]),
	color(
		'appearance',
		'blocks',
		'table_header_bg',
		'Table Header Background',
		'Behind the header row of a table',
		['table', 'header', 'th', 'background', 'bg'],
		true
	),
	setting(
		'appearance',
		'window',
		'global',
		'zoom_percent',
		text('Zoom', 'How large notes are drawn. Tabs, panels and menus keep their size', [
			'zoom',
			'scale',
			'magnify',
			'bigger',
			'smaller',
			'larger',
			'actual size',
			'size'
		]),
		{ kind: 'select', options: ZOOM_STEPS.map((step) => ({ value: step, label: `${step}%` })) }
	),
	color(
		'appearance',
		'window',
		'background_color',
		'Background',
		'The window behind the editor. Panels and popovers keep their own shades',
		['background', 'backdrop', 'surface', 'canvas', 'paper', 'window']
	),
	setting(
		'appearance',
		'window',
		'global',
		'glass_blur_px',
		text(
			'Glass Blur',
			'How far dialogs, menus and toasts blur what sits behind them. At zero they turn flat and opaque',
			[
				'blur',
				'glass',
				'frosted',
				'glassmorphism',
				'transparency',
				'translucent',
				'backdrop',
				'vibrancy',
				'dialog',
				'performance'
			]
		),
		slider('glass_blur_px')
	)
];

const typography = (section_name: string, key: string, entry_text: EntryText, control: SettingsControl) =>
	setting('typography', section_name, 'global', key, entry_text, control);

const TYPOGRAPHY_ENTRIES: SettingsEntry[] = [
	typography(
		'font',
		'font_family_sans',
		text('Text Font', 'Font family for body text and headings', [
			'font',
			'family',
			'sans',
			'serif',
			'body',
			'typeface'
		]),
		{ kind: 'font', family: 'sans', options: SANS_FONT_OPTIONS }
	),
	typography(
		'text',
		'font_size',
		text('Font Size', 'Base font size of editor text', ['font', 'size', 'text', 'body', 'bigger', 'smaller']),
		slider('font_size')
	),
	typography(
		'text',
		'line_height',
		text('Line Height', 'Vertical space between lines of text', ['line', 'height', 'leading', 'spacing', 'vertical']),
		slider('line_height')
	),
	typography(
		'text',
		'paragraph_spacing',
		text('Paragraph Spacing', 'Space below paragraphs and between blocks', [
			'paragraph',
			'spacing',
			'margin',
			'gap',
			'block'
		]),
		slider('paragraph_spacing')
	),
	typography(
		'text',
		'content_spacing',
		text('Content Spacing', 'Overall spacing density around headings and blocks', [
			'spacing',
			'density',
			'compact',
			'spacious',
			'content'
		]),
		segmented(['compact', 'Compact'], ['normal', 'Normal'], ['spacious', 'Spacious'])
	),
	typography(
		'headings',
		'heading_font_weight',
		text('Heading Weight', 'Font weight of every heading', ['heading', 'header', 'weight', 'bold', 'semibold']),
		slider('heading_font_weight')
	),
	...heading_size_entries,
	typography(
		'column',
		'editor_max_width_ch',
		text('Editor Max Width', 'Maximum line width of the editor content, in characters', [
			'editor',
			'width',
			'line length',
			'column',
			'readability'
		]),
		slider('editor_max_width_ch')
	),
	typography(
		'column',
		'editor_padding_x',
		text('Horizontal Padding', 'Left and right padding inside the editor', [
			'padding',
			'horizontal',
			'left',
			'right',
			'margin',
			'editor'
		]),
		slider('editor_padding_x')
	),
	typography(
		'column',
		'editor_padding_y',
		text('Vertical Padding', 'Top and bottom padding inside the editor', [
			'padding',
			'vertical',
			'top',
			'bottom',
			'margin',
			'editor'
		]),
		slider('editor_padding_y')
	),
	typography(
		'emphasis',
		'bold_style',
		text('Bold Style', 'How bold text is drawn', ['bold', 'strong', 'weight', 'style']),
		select(['default', 'Default (600)'], ['heavier', 'Heavy (700)'], ['color-accent', 'Accent Color'])
	),
	typography(
		'emphasis',
		'blockquote_style',
		text('Quote Style', 'How a blockquote is drawn', ['blockquote', 'quote', 'style', 'callout']),
		select(['default', 'Default'], ['minimal', 'Minimal (no background)'], ['accent-bar', 'Accent Bar'])
	),
	typography(
		'emphasis',
		'table_cell_padding',
		text('Table Cell Padding', 'Room inside each table cell', ['table', 'cell', 'padding', 'spacing', 'td']),
		slider('table_cell_padding')
	)
];

const SYNTAX_ENTRIES: SettingsEntry[] = [
	setting(
		'syntax',
		'markdown',
		'global',
		'bullet_list_marker',
		text(
			'Bullet List Marker',
			'The character Fennowick writes for an unordered list item. Documents are read with -, * and + either way',
			['bullet', 'list', 'marker', 'dash', 'hyphen', 'asterisk', 'star', 'unordered', 'ul']
		),
		segmented(['-', 'Dash -'], ['*', 'Asterisk *'])
	),
	setting(
		'syntax',
		'code_font',
		'global',
		'font_family_mono',
		text('Code Font', 'Monospace font for code blocks and inline code', [
			'font',
			'family',
			'mono',
			'monospace',
			'code',
			'typeface'
		]),
		{ kind: 'font', family: 'mono', options: MONO_FONT_OPTIONS }
	),
	setting(
		'syntax',
		'code_blocks',
		'global',
		'code_block_style',
		text('Code Block Style', 'How a fenced code block is drawn', ['code', 'block', 'fenced', 'style', 'pre', 'border']),
		select(['default', 'Default'], ['borderless', 'Borderless'], ['filled', 'Filled'])
	),
	setting(
		'syntax',
		'code_blocks',
		'global',
		'code_block_radius',
		text('Corner Radius', 'How round the corners of a code block are', [
			'code',
			'block',
			'radius',
			'rounded',
			'corner'
		]),
		slider('code_block_radius')
	),
	color(
		'syntax',
		'code_blocks',
		'code_block_bg',
		'Code Block Background',
		'Behind fenced code',
		['code', 'block', 'background', 'bg', 'fenced', 'pre'],
		true
	),
	color('syntax', 'code_blocks', 'code_block_text_color', 'Code Block Text', 'Fenced code that no token color covers', [
		'code',
		'block',
		'text',
		'fenced'
	]),
	color(
		'syntax',
		'inline_code',
		'inline_code_bg',
		'Inline Code Background',
		'Behind a code span',
		['inline', 'code', 'background', 'bg', 'backtick'],
		true
	),
	color('syntax', 'inline_code', 'inline_code_text_color', 'Inline Code Text', 'The text of a code span', [
		'inline',
		'code',
		'text',
		'backtick'
	])
];

const FILES_ENTRIES: SettingsEntry[] = [
	setting(
		'files',
		'vault',
		'vault',
		'store_attachments_with_note',
		text(
			'Store New Attachments Next to Document',
			'Save new pasted and dropped attachments in the same folder as the document instead of the attachment folder',
			['attachments', 'assets', 'images', 'same folder', 'paste', 'drop', 'co-located']
		),
		SWITCH
	),
	setting(
		'files',
		'vault',
		'vault',
		'attachment_folder',
		text('Attachment Folder', 'Folder for pasted images and attachments, used while the setting above is off', [
			'assets',
			'images',
			'attachments',
			'folder',
			'path',
			'paste'
		]),
		{ kind: 'text', placeholder: '.assets' },
		{ disabled_when: (settings) => settings.vault.store_attachments_with_note }
	),
	setting(
		'files',
		'vault',
		'vault',
		'show_hidden_files',
		text('Show Hidden Files', 'Show dot-prefixed files and folders in the file tree', [
			'hidden',
			'dot',
			'dotfiles',
			'invisible',
			'show',
			'hide'
		]),
		SWITCH
	),
	setting(
		'files',
		'vault',
		'vault',
		'show_non_markdown_folders',
		text(
			'Show Folders Without Markdown',
			'Show folders that hold no markdown files anywhere inside them, including empty folders',
			['folders', 'markdown', 'filter', 'empty', 'tree', 'show', 'hide']
		),
		SWITCH
	),
	setting(
		'files',
		'saving',
		'global',
		'autosave_enabled',
		text('Autosave', 'Save Markdown documents automatically after edits', [
			'autosave',
			'auto save',
			'save',
			'automatic',
			'unsaved'
		]),
		SWITCH
	),
	setting(
		'files',
		'saving',
		'global',
		'autosave_delay_ms',
		text('Autosave Delay', 'How long after the last edit an automatic save waits', [
			'autosave',
			'delay',
			'time',
			'save',
			'interval',
			'performance'
		]),
		slider('autosave_delay_ms'),
		{ shown_when: (settings) => settings.global.autosave_enabled }
	),
	setting(
		'files',
		'windows',
		'global',
		'show_vault_dashboard_on_open',
		text(
			'Show Vault Dashboard on Open',
			'Open the vault dashboard when a vault opens. When off, a new window starts on a blank file',
			['vault', 'dashboard', 'overview', 'startup', 'new window']
		),
		SWITCH
	),
	setting(
		'files',
		'windows',
		'global',
		'confirm_window_close',
		text('Confirm Before Closing a Window', 'Ask before a window closes. When off, it closes straight away', [
			'window',
			'close',
			'confirm',
			'ask',
			'prompt',
			'quit'
		]),
		SWITCH
	),
	app_item(
		'files',
		'app_files',
		'log_file',
		text('Log File', 'What Fennowick records as it runs. Attach it to a bug report', [
			'log',
			'logs',
			'debug',
			'bug',
			'report',
			'diagnostics'
		]),
		{ kind: 'reveal', file: 'log' }
	),
	app_item(
		'files',
		'app_files',
		'settings_file',
		text('Settings File', 'Where these settings are kept, beside the vault list and the recent files', [
			'settings',
			'file',
			'json',
			'config',
			'backup'
		]),
		{ kind: 'reveal', file: 'settings' }
	)
];

const HOTKEYS_ENTRIES: SettingsEntry[] = [
	app_item(
		'hotkeys',
		'bindings',
		'bindings',
		text('Keyboard Shortcuts', 'Every shortcut and the key that runs it', [
			'hotkeys',
			'keyboard',
			'shortcuts',
			'keybindings',
			'keys'
		]),
		{ kind: 'hotkeys' }
	)
];

export const SETTINGS_ENTRIES: readonly SettingsEntry[] = Object.freeze([
	...APPEARANCE_ENTRIES,
	...TYPOGRAPHY_ENTRIES,
	...SYNTAX_ENTRIES,
	...FILES_ENTRIES,
	...HOTKEYS_ENTRIES
]);

const SECTIONS_BY_ID = new Map(SETTINGS_SECTIONS.map((record) => [record.id, record]));

export function find_settings_entry(id: string): SettingsEntry | undefined {
	return SETTINGS_ENTRIES.find((entry) => entry.id === id);
}

export function entries_of_section(section_id: string): SettingsEntry[] {
	return SETTINGS_ENTRIES.filter((entry) => entry.section === section_id);
}

export function sections_of_tab(tab: string): SettingsSection[] {
	return SETTINGS_SECTIONS.filter((record) => record.tab === tab);
}

/** For error messages; a key without an entry names itself. */
export function setting_label(key: string): string {
	return SETTINGS_ENTRIES.find((entry) => entry.scope !== 'app' && entry.key === key)?.label ?? key;
}

export function is_settings_tab(value: unknown): value is SettingsTabId {
	return typeof value === 'string' && (SETTINGS_TABS as readonly string[]).includes(value);
}

export function hotkey_entry_id(action_id: string): string {
	return `hotkey:${action_id}`;
}

export type SettingsSearchResult =
	| { kind: 'entry'; entry: SettingsEntry; section: SettingsSection; score: number }
	| { kind: 'hotkey'; binding: HotkeyBinding; score: number };

export interface SettingsResultGroup {
	tab: SettingsTabId;
	results: SettingsSearchResult[];
}

/** Scores the whole query, blanks included, while matching goes by its words. */
export function match_score(q: string, label: string, keywords: readonly string[], description: string): number {
	const lowered = label.toLowerCase();
	if (lowered.startsWith(q)) return 4;
	if (lowered.split(/\s+/).some((word) => word.startsWith(q))) return 3;
	if (keywords.some((keyword) => keyword.toLowerCase().includes(q))) return 2;
	if (description.toLowerCase().includes(q)) return 1;
	return 0;
}

const every_token_in = (haystack: string, tokens: readonly string[]) =>
	tokens.every((token) => haystack.includes(token));

export function search_settings_catalogue(
	query: string,
	bindings: readonly HotkeyBinding[],
	is_macos: boolean = PLATFORM.is_macos
): SettingsSearchResult[] {
	const q = query.trim().toLowerCase();
	const tokens = q.split(/\s+/).filter((token) => token !== '');
	if (tokens.length === 0) return [];

	const results: SettingsSearchResult[] = [];
	for (const entry of SETTINGS_ENTRIES) {
		const entry_section = SECTIONS_BY_ID.get(entry.section);
		if (entry_section === undefined) continue;
		const haystack = [
			entry.label,
			entry.description,
			...entry.keywords,
			entry_section.title,
			SETTINGS_TAB_LABELS[entry.tab]
		]
			.join(' ')
			.toLowerCase();
		if (!every_token_in(haystack, tokens)) continue;
		const score = match_score(q, entry.label, entry.keywords, entry.description);
		results.push({ kind: 'entry', entry, section: entry_section, score });
	}
	for (const binding of bindings) {
		const forms = [...new Set(binding.keys.flatMap((key) => hotkey_search_forms(key, is_macos)))];
		const haystack = [binding.label, binding.description, binding.category, SETTINGS_TAB_LABELS.hotkeys, ...forms]
			.join(' ')
			.toLowerCase();
		if (!every_token_in(haystack, tokens)) continue;
		const score = forms.includes(q) ? 4 : match_score(q, binding.label, [], binding.description);
		results.push({ kind: 'hotkey', binding, score });
	}
	// A stable sort: equal scores keep catalogue order, entries ahead of bindings.
	return results.sort((a, b) => b.score - a.score);
}

function result_tab(result: SettingsSearchResult): SettingsTabId {
	return result.kind === 'entry' ? result.entry.tab : 'hotkeys';
}

export function group_settings_results(results: readonly SettingsSearchResult[]): SettingsResultGroup[] {
	return SETTINGS_TABS.map((tab) => ({ tab, results: results.filter((result) => result_tab(result) === tab) })).filter(
		(group) => group.results.length > 0
	);
}
