// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { build_binding_map, lookup_binding, merge_hotkey_overrides } from './binding_map';
import { DEFAULT_HOTKEYS } from './default_hotkeys';
import type { HotkeyBinding, HotkeyKeyEvent, HotkeyOverride } from './hotkey_types';

function binding(action_id: string, keys: string[]): HotkeyBinding {
	return {
		action_id: action_id as HotkeyBinding['action_id'],
		keys,
		phase: 'capture',
		label: action_id,
		description: '',
		category: 'general'
	};
}

function key_event(key: string, code: string, mods: Partial<HotkeyKeyEvent> = {}): HotkeyKeyEvent {
	return { key, code, metaKey: false, ctrlKey: false, altKey: false, shiftKey: false, ...mods };
}

describe('build_binding_map', () => {
	it('maps every key of every binding; a shared key belongs to the later binding', () => {
		const map = build_binding_map([
			binding('tab.next', ['CmdOrCtrl+Tab', 'CmdOrCtrl+PageDown']),
			binding('tab.prev', []),
			binding('tab.close', ['CmdOrCtrl+Tab'])
		]);
		expect([...map]).toEqual([
			['CmdOrCtrl+Tab', 'tab.close'],
			['CmdOrCtrl+PageDown', 'tab.next']
		]);
	});
});

describe('lookup_binding', () => {
	const alt = { altKey: true };
	it.each([
		['physical key form', [binding('note.print', ['Alt+P'])], key_event('π', 'KeyP', alt), 'note.print'],
		['produced character form', [binding('note.print', ['Alt+Π'])], key_event('π', 'KeyP', alt), 'note.print'],
		[
			'produced character wins over the physical key',
			[binding('note.print', ['Alt+P']), binding('tab.close', ['Alt+Π'])],
			key_event('π', 'KeyP', alt),
			'tab.close'
		],
		['plain key', [binding('tab.close', ['CmdOrCtrl+W'])], key_event('w', 'KeyW', { ctrlKey: true }), 'tab.close'],
		[
			'case-sensitive texts',
			[binding('tab.close', ['CmdOrCtrl+w'])],
			key_event('w', 'KeyW', { ctrlKey: true }),
			undefined
		],
		['unbound', [binding('tab.close', [])], key_event('w', 'KeyW', { ctrlKey: true }), undefined]
	])('%s', (_, bindings, event, expected) => {
		expect(lookup_binding(build_binding_map(bindings), event)).toBe(expected);
	});
});

describe('merge_hotkey_overrides', () => {
	const keys_of = (bindings: readonly HotkeyBinding[], id: string) => bindings.find((b) => b.action_id === id)?.keys;

	it.each<[string, HotkeyOverride[], string, string[]]>([
		['no overrides keep the defaults', [], 'tab.close', ['CmdOrCtrl+W']],
		[
			'an override replaces the keys',
			[{ action_id: 'tab.close', keys: ['CmdOrCtrl+Shift+W', 'F4'] }],
			'tab.close',
			['CmdOrCtrl+Shift+W', 'F4']
		],
		['an empty list unbinds', [{ action_id: 'tab.close', keys: [] }], 'tab.close', []],
		[
			'the later override of an id counts',
			[
				{ action_id: 'tab.close', keys: ['F4'] },
				{ action_id: 'tab.close', keys: ['F6'] }
			],
			'tab.close',
			['F6']
		]
	])('%s', (_, overrides, id, keys) => {
		const merged = merge_hotkey_overrides(DEFAULT_HOTKEYS, overrides);
		expect(keys_of(merged.bindings, id)).toEqual(keys);
		expect(merged.bindings.map((b) => b.action_id)).toEqual(DEFAULT_HOTKEYS.map((b) => b.action_id));
	});

	it('keeps every other field and ignores ids without a default binding', () => {
		const merged = merge_hotkey_overrides(DEFAULT_HOTKEYS, [
			{ action_id: 'zoom.in', keys: ['F9'] },
			{ action_id: 'no.such_action', keys: ['F10'] }
		]);
		const zoom_in = DEFAULT_HOTKEYS.find((b) => b.action_id === 'zoom.in')!;
		expect(merged.bindings.find((b) => b.action_id === 'zoom.in')).toEqual({ ...zoom_in, keys: ['F9'] });
		expect(merged.bindings.flatMap((b) => b.keys)).not.toContain('F10');
		expect(merged.bindings.length).toBe(32);
	});

	it('copies the override keys, so later edits of the override do not leak in', () => {
		const keys = ['F4'];
		const merged = merge_hotkey_overrides(DEFAULT_HOTKEYS, [{ action_id: 'tab.close', keys }]);
		keys.push('F5');
		expect(keys_of(merged.bindings, 'tab.close')).toEqual(['F4']);
	});
});
