import { describe, expect, it } from 'vitest';
import { ACTION_IDS } from '../core/action_ids';
import { DEFAULT_HOTKEYS, build_default_hotkeys } from './default_hotkeys';
import { HOTKEY_CATEGORIES, HOTKEY_CATEGORY_ORDER } from './hotkey_types';
import { is_reserved_hotkey, validate_hotkey } from './key_string';

const ORDER = [
	'omnibar.open',
	'omnibar.toggle',
	'omnibar.open_recent',
	'help.open',
	'note.request_save',
	'settings.open',
	'ui.toggle_sidebar',
	'ui.toggle_outline',
	'find_in_file.toggle',
	'vault.request_change',
	'ui.open_vault_dashboard',
	'zoom.in',
	'zoom.out',
	'zoom.reset',
	'window.new',
	'window.focus_next',
	'window.focus_previous',
	'tab.close',
	'tab.reopen_closed',
	'tab.next',
	'tab.prev',
	'tab.go_to_last_used',
	'tab.move_left',
	'tab.move_right',
	'app.new_file',
	'note.open_external',
	'note.save_as',
	'note.print',
	'note.export_pdf',
	'tab.reveal_in_file_manager',
	'find_in_file.next',
	'find_in_file.prev'
];

const BUBBLE = new Set([
	'note.request_save',
	'app.new_file',
	'note.open_external',
	'note.save_as',
	'note.print',
	'note.export_pdf',
	'tab.reveal_in_file_manager',
	'find_in_file.next',
	'find_in_file.prev'
]);

function keys_of(bindings: typeof DEFAULT_HOTKEYS, id: string): readonly string[] | undefined {
	return bindings.find((binding) => binding.action_id === id)?.keys;
}

describe('default hotkeys', () => {
	it('holds the 32 bindings in table order with their phases', () => {
		expect(DEFAULT_HOTKEYS.map((b) => b.action_id)).toEqual(ORDER);
		for (const binding of DEFAULT_HOTKEYS) {
			expect(binding.phase, binding.action_id).toBe(BUBBLE.has(binding.action_id) ? 'bubble' : 'capture');
		}
	});

	it('names only known action ids, categories and valid, unreserved keys', () => {
		const ids = new Set<string>(Object.values(ACTION_IDS));
		for (const binding of [...build_default_hotkeys(true), ...build_default_hotkeys(false)]) {
			expect(ids.has(binding.action_id), binding.action_id).toBe(true);
			expect(HOTKEY_CATEGORY_ORDER).toContain(binding.category);
			for (const key of binding.keys) {
				expect(validate_hotkey(key), key).toEqual({ valid: true });
				expect(is_reserved_hotkey(key), key).toBe(false);
			}
		}
	});

	it('gives no key to two bindings of one phase', () => {
		for (const is_macos of [true, false]) {
			for (const phase of ['capture', 'bubble']) {
				const keys = build_default_hotkeys(is_macos)
					.filter((b) => b.phase === phase)
					.flatMap((b) => b.keys);
				expect(new Set(keys).size).toBe(keys.length);
			}
		}
	});

	it.each([
		['tab.next', ['CmdOrCtrl+Shift+]'], ['CmdOrCtrl+Tab', 'CmdOrCtrl+PageDown']],
		['tab.prev', ['CmdOrCtrl+Shift+['], ['CmdOrCtrl+Shift+Tab', 'CmdOrCtrl+PageUp']],
		['note.print', ['CmdOrCtrl+Alt+P'], ['Alt+Shift+P']],
		['note.export_pdf', [], []],
		['ui.toggle_sidebar', ['CmdOrCtrl+Shift+B'], ['CmdOrCtrl+Shift+B']]
	])('%s has the platform keys', (id, mac, elsewhere) => {
		expect(keys_of(build_default_hotkeys(true), id)).toEqual(mac);
		expect(keys_of(build_default_hotkeys(false), id)).toEqual(elsewhere);
	});

	it('uses the keys elsewhere than macOS on this page', () => {
		expect(keys_of(DEFAULT_HOTKEYS, 'note.print')).toEqual(['Alt+Shift+P']);
	});

	it('marks only the zoom bindings as running everywhere', () => {
		expect(DEFAULT_HOTKEYS.filter((b) => 'everywhere' in b).map((b) => [b.action_id, b.everywhere])).toEqual([
			['zoom.in', true],
			['zoom.out', true],
			['zoom.reset', true]
		]);
	});

	it('labels the reveal binding for this platform and keeps Ctrl+B free for bold', () => {
		expect(DEFAULT_HOTKEYS.find((b) => b.action_id === 'tab.reveal_in_file_manager')?.label).toBe(
			'Open Containing Folder'
		);
		expect(DEFAULT_HOTKEYS.flatMap((b) => b.keys)).not.toContain('CmdOrCtrl+B');
	});

	it('cannot be changed in place', () => {
		expect(() => (DEFAULT_HOTKEYS[0].keys as string[]).push('F2')).toThrow();
		expect(keys_of(DEFAULT_HOTKEYS, 'omnibar.open')).toEqual(['CmdOrCtrl+P']);
	});

	it('shows the six categories in order', () => {
		expect(HOTKEY_CATEGORY_ORDER.map((id) => HOTKEY_CATEGORIES[id])).toEqual([
			'General',
			'Navigation',
			'View',
			'Windows',
			'Tabs',
			'Editing'
		]);
	});
});
