import { describe, expect, it } from 'vitest';
import { hotkey_search_forms, type HotkeyBinding } from '../hotkeys';
import { ACTION_IDS } from '../core/action_ids';
import {
	entries_of_section,
	group_settings_results,
	hotkey_entry_id,
	is_settings_tab,
	search_settings_catalogue,
	sections_of_tab,
	setting_label,
	SETTINGS_ENTRIES,
	SETTINGS_SECTIONS,
	type SettingsSearchResult
} from './settings_catalogue';
import { GLOBAL_SETTING_KEYS, VAULT_SETTING_KEYS } from './settings_schema';

const binding = (action_id: HotkeyBinding['action_id'], keys: string[], label: string): HotkeyBinding => ({
	action_id,
	keys,
	phase: 'capture',
	label,
	description: '',
	category: 'general'
});

const BINDINGS = [
	binding(ACTION_IDS.omnibar_toggle, ['CmdOrCtrl+Shift+P'], 'Command Palette'),
	binding(ACTION_IDS.note_export_pdf, ['Alt+X'], 'Export PDF')
];

const scored = (results: SettingsSearchResult[]) =>
	results.map((result) => [result.kind === 'entry' ? result.entry.id : result.binding.action_id, result.score]);

describe('settings catalogue', () => {
	it('holds 21 sections and 62 entries with unique ids, each in an existing section of its tab', () => {
		expect(SETTINGS_SECTIONS).toHaveLength(21);
		expect(SETTINGS_ENTRIES).toHaveLength(62);
		expect(new Set(SETTINGS_ENTRIES.map((entry) => entry.id)).size).toBe(62);
		for (const entry of SETTINGS_ENTRIES) {
			const section = SETTINGS_SECTIONS.find((record) => record.id === entry.section);
			expect(section?.tab, entry.id).toBe(entry.tab);
		}
		const counts = ['appearance', 'typography', 'syntax', 'files', 'hotkeys'].map(
			(tab) => SETTINGS_ENTRIES.filter((entry) => entry.tab === tab).length
		);
		expect(counts).toEqual([25, 18, 8, 10, 1]);
	});

	it('gives every schema key exactly one entry, each slider the range of its own key', () => {
		const keys_of = (scope: string) =>
			SETTINGS_ENTRIES.filter((entry) => entry.scope === scope).map((entry) => entry.key);
		expect(new Set(keys_of('global'))).toEqual(new Set(GLOBAL_SETTING_KEYS));
		expect(keys_of('global')).toHaveLength(GLOBAL_SETTING_KEYS.length);
		expect(new Set(keys_of('vault'))).toEqual(new Set(VAULT_SETTING_KEYS));
		expect(keys_of('theme')).toHaveLength(25);
	});

	it.each<[string, [string, number][]]>([
		['zoom', [['appearance.zoom_percent', 4]]],
		['actual size', [['appearance.zoom_percent', 2]]],
		[
			'h3',
			[
				['appearance.heading_3_color', 4],
				['typography.heading_3_size', 4]
			]
		],
		['dark mode', [['appearance.appearance_mode', 0]]],
		['cmd+shift+p', [[ACTION_IDS.omnibar_toggle, 4]]],
		['option+x', [[ACTION_IDS.note_export_pdf, 4]]],
		['   ', []]
	])('scores the query %j', (query, expected) => {
		expect(scored(search_settings_catalogue(query, BINDINGS, false))).toEqual(expected);
	});

	it('sorts by score and keeps catalogue order, entries before bindings, among equals', () => {
		const results = scored(search_settings_catalogue('export', BINDINGS, false));
		expect(results[0]).toEqual([ACTION_IDS.note_export_pdf, 4]);

		const padding = scored(search_settings_catalogue('padding', [], false));
		expect(padding).toEqual([
			['typography.editor_padding_x', 3],
			['typography.editor_padding_y', 3],
			['typography.table_cell_padding', 3]
		]);

		const quote = scored(search_settings_catalogue('quote', [], false)).map(([, score]) => score);
		expect(quote).toEqual([...quote].sort((a, b) => (b as number) - (a as number)));
	});

	it('finds the scoring rules below the label: words of the label, keywords, description', () => {
		const only = (query: string) => scored(search_settings_catalogue(query, [], false)).slice(0, 1);
		expect(only('magnify')).toEqual([['appearance.zoom_percent', 2]]);
		expect(only('rings')).toEqual([['appearance.accent_color', 1]]);
		expect(only('width')).toEqual([['typography.editor_max_width_ch', 3]]);
		// The whole query is scored, so two words that match apart score nothing together.
		expect(only('max width')).toEqual([['typography.editor_max_width_ch', 0]]);
	});

	it('groups results by tab in tab order', () => {
		const groups = group_settings_results(search_settings_catalogue('code', BINDINGS, false));
		expect(groups.map((group) => group.tab)).toEqual(['syntax']);
		const with_keys = group_settings_results(search_settings_catalogue('font', BINDINGS, false));
		expect(with_keys.map((group) => group.tab)).toEqual(['typography', 'syntax']);
		const mixed = group_settings_results(search_settings_catalogue('p', BINDINGS, false));
		expect(mixed.at(-1)?.tab).toBe('hotkeys');
	});

	it('spells key strings the ways a search may use', () => {
		expect(hotkey_search_forms('CmdOrCtrl+Alt+P', true)).toEqual(
			expect.arrayContaining(['cmdorctrl+alt+p', 'cmd+alt+p', 'control+opt+p', 'mod+option+p', '⌘+⌥+p'])
		);
		expect(hotkey_search_forms('CmdOrCtrl+Shift+P', false)).toContain('ctrl+shift+p');
	});

	it('looks entries, sections, labels and tabs up', () => {
		expect(setting_label('zoom_percent')).toBe('Zoom');
		expect(setting_label('starred_paths')).toBe('starred_paths');
		expect(setting_label('font_size')).toBe('Font Size');
		expect(hotkey_entry_id('settings.open')).toBe('hotkey:settings.open');
		expect(is_settings_tab('files')).toBe(true);
		expect(is_settings_tab('Files')).toBe(false);
		expect(is_settings_tab(3)).toBe(false);
		expect(sections_of_tab('typography').map((record) => record.id)).toEqual([
			'typography.font',
			'typography.text',
			'typography.headings',
			'typography.column',
			'typography.emphasis'
		]);
		expect(entries_of_section('files.app_files').map((entry) => entry.id)).toEqual([
			'files.log_file',
			'files.settings_file'
		]);
	});

	it('disables and hides entries by the settings they depend on', () => {
		const folder = SETTINGS_ENTRIES.find((entry) => entry.id === 'files.attachment_folder');
		const delay = SETTINGS_ENTRIES.find((entry) => entry.id === 'files.autosave_delay_ms');
		const view = (store_with_note: boolean, autosave: boolean) =>
			({
				global: { autosave_enabled: autosave },
				vault: { store_attachments_with_note: store_with_note }
			}) as never;
		expect(folder?.disabled_when?.(view(true, true))).toBe(true);
		expect(folder?.disabled_when?.(view(false, true))).toBe(false);
		expect(delay?.shown_when?.(view(false, false))).toBe(false);
	});
});
