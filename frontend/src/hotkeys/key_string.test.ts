// @vitest-environment node
import { describe, expect, it } from 'vitest';
import type { HotkeyBinding } from './hotkey_types';
import {
	binding_matches_query,
	format_hotkey,
	hotkey_search_forms,
	is_reserved_hotkey,
	parse_hotkey,
	same_keys,
	validate_hotkey,
	without_key
} from './key_string';

const NO_MODIFIER = 'Hotkey must include at least one modifier (Cmd/Ctrl, Alt, or Shift)';

describe('parse_hotkey', () => {
	it.each([
		['CmdOrCtrl+Shift+P', ['CmdOrCtrl', 'Shift'], 'P'],
		['F1', [], 'F1'],
		['', [], ''],
		['Alt+Space', ['Alt'], 'Space']
	])('%j', (text, modifiers, base_key) => {
		expect(parse_hotkey(text)).toEqual({ modifiers, base_key });
	});
});

describe('validate_hotkey', () => {
	it.each([
		['F5', null],
		['F12', null],
		['CmdOrCtrl+F1', null],
		['Q', NO_MODIFIER],
		['F13', NO_MODIFIER],
		['CmdOrCtrl+Shift', 'Hotkey cannot be modifier-only'],
		['Alt+Meta', 'Hotkey cannot be modifier-only'],
		['  ', 'Hotkey cannot be empty'],
		['', 'Hotkey cannot be empty'],
		['CmdOrCtrl+C', null],
		['CmdOrCtrl+Shift+Z', null],
		// Any text before the base key counts as a modifier.
		['X+Y', null]
	])('%j', (text, error) => {
		expect(validate_hotkey(text)).toEqual(error === null ? { valid: true } : { valid: false, error });
	});
});

describe('is_reserved_hotkey', () => {
	it.each([
		['CmdOrCtrl+C', true],
		['CmdOrCtrl+Q', true],
		['Alt+F4', true],
		['CmdOrCtrl+Shift+Z', false],
		['cmdorctrl+c', false],
		['CmdOrCtrl+Shift+C', false]
	])('%j is %s', (text, reserved) => {
		expect(is_reserved_hotkey(text)).toBe(reserved);
	});
});

describe('format_hotkey', () => {
	it.each([
		['CmdOrCtrl+Shift+B', false, 'Ctrl+Shift+B'],
		['CmdOrCtrl+Shift+B', true, '⌘+⇧+B'],
		['CmdOrCtrl+Alt+ArrowLeft', true, '⌘+⌥+ArrowLeft'],
		['CmdOrCtrl+Alt+ArrowLeft', false, 'Ctrl+Alt+ArrowLeft'],
		['Meta+K', true, 'Meta+K'],
		['Meta+K', false, 'Meta+K'],
		['F1', true, 'F1']
	])('%j (macOS %s) shows %j', (text, is_macos, shown) => {
		expect(format_hotkey(text, is_macos)).toBe(shown);
	});

	it('uses the page platform by default, which is not macOS here', () => {
		expect(format_hotkey('CmdOrCtrl+Alt+Shift+P')).toBe('Ctrl+Alt+Shift+P');
	});
});

describe('same_keys and without_key', () => {
	it.each([
		[['A'], ['A'], true],
		[[], [], true],
		[['A', 'B'], ['B', 'A'], false],
		[['A'], ['A', 'A'], false]
	])('same_keys(%j, %j) is %s', (a, b, same) => {
		expect(same_keys(a, b)).toBe(same);
	});

	it('removes every occurrence and keeps the order of the rest', () => {
		expect(without_key(['A', 'B', 'A', 'C'], 'A')).toEqual(['B', 'C']);
	});
});

describe('search', () => {
	const print: HotkeyBinding = {
		action_id: 'note.print',
		keys: ['CmdOrCtrl+Alt+P'],
		phase: 'bubble',
		label: 'Print Document',
		description: 'Print the current document, or save it as a PDF',
		category: 'editing'
	};

	it('lists the key spellings in insertion order without repeats', () => {
		expect(hotkey_search_forms('CmdOrCtrl+Alt+P', false)).toEqual([
			'cmdorctrl+alt+p',
			// the display form, second
			'ctrl+alt+p',
			'cmd+alt+p',
			'mod+alt+p',
			'command+alt+p',
			'control+alt+p',
			'cmdorctrl+option+p',
			'cmdorctrl+opt+p',
			'ctrl+option+p',
			'ctrl+opt+p',
			'cmd+option+p',
			'cmd+opt+p',
			'mod+option+p',
			'mod+opt+p',
			'command+option+p',
			'command+opt+p',
			'control+option+p',
			'control+opt+p'
		]);
	});

	it('spells a key the way its key caps show it on macOS', () => {
		expect(hotkey_search_forms('CmdOrCtrl+Shift+B', true).slice(0, 2)).toEqual(['cmdorctrl+shift+b', '⌘+⇧+b']);
		expect(binding_matches_query(print, '⌘+⌥+p', true)).toBe(true);
		expect(binding_matches_query(print, '⌘+⌥+p', false)).toBe(false);
	});

	it.each([
		['cmd+opt', true],
		['option+p', true],
		['control+alt', true],
		['print', true],
		['  PDF ', true],
		['', true],
		['   ', true],
		['ctrl+option+p+x', false],
		['shift', false]
	])('binding_matches_query(print, %j) is %s', (query, matches) => {
		expect(binding_matches_query(print, query, false)).toBe(matches);
		expect(binding_matches_query(print, query, true)).toBe(matches);
	});
});
