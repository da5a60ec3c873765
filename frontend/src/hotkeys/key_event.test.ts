// @vitest-environment node
import { describe, expect, it } from 'vitest';
import type { HotkeyKeyEvent } from './hotkey_types';
import { hotkey_from_event, physical_key_fallback, raw_hotkey_from_event } from './key_event';

type Mods = Partial<Pick<HotkeyKeyEvent, 'metaKey' | 'ctrlKey' | 'altKey' | 'shiftKey'>>;

function key_event(key: string, code: string, mods: Mods = {}): HotkeyKeyEvent {
	return { key, code, metaKey: false, ctrlKey: false, altKey: false, shiftKey: false, ...mods };
}

const meta = { metaKey: true };
const ctrl = { ctrlKey: true };
const alt = { altKey: true };
const shift = { shiftKey: true };

describe('hotkey_from_event and raw_hotkey_from_event', () => {
	it.each([
		// [what, event, normalised, raw]
		['plain letter upper-cased', key_event('p', 'KeyP', meta), 'CmdOrCtrl+P', null],
		['Control counts as CmdOrCtrl', key_event('s', 'KeyS', ctrl), 'CmdOrCtrl+S', null],
		['modifier order is fixed', key_event('P', 'KeyP', { ...shift, ...alt, ...ctrl }), 'CmdOrCtrl+Alt+Shift+P', null],
		['space bar', key_event(' ', 'Space', meta), 'CmdOrCtrl+Space', null],
		['named key unchanged', key_event('ArrowLeft', 'ArrowLeft', meta), 'CmdOrCtrl+ArrowLeft', null],
		['function key alone', key_event('F1', 'F1'), 'F1', null],
		['shifted digit', key_event('!', 'Digit1', shift), 'Shift+1', null],
		['shifted bracket', key_event('}', 'BracketRight', { ...meta, ...shift }), 'CmdOrCtrl+Shift+]', null],
		['shifted backtick', key_event('~', 'Backquote', { ...ctrl, ...shift }), 'CmdOrCtrl+Shift+`', null],
		['shifted plus is the = key', key_event('+', 'Equal', { ...ctrl, ...shift }), 'CmdOrCtrl+Shift+=', null],
		['shifted bar', key_event('|', 'Backslash', { ...ctrl, ...shift }), 'CmdOrCtrl+Shift+\\', null],
		['shifted double quote', key_event('"', 'Quote', { ...ctrl, ...shift }), "CmdOrCtrl+Shift+'", null],
		['shift map only applies with Shift', key_event('+', 'NumpadAdd', ctrl), 'CmdOrCtrl++', null],
		['shifted Tab keeps its name', key_event('Tab', 'Tab', { ...ctrl, ...shift }), 'CmdOrCtrl+Shift+Tab', null],
		[
			'an unidentified key is named by its physical key',
			key_event('Unidentified', 'Tab', { ...ctrl, ...shift }),
			'CmdOrCtrl+Shift+Tab',
			null
		],
		['an unidentified letter key', key_event('Unidentified', 'KeyK', ctrl), 'CmdOrCtrl+K', null],
		['Option letter falls back to the physical key', key_event('π', 'KeyP', alt), 'Alt+P', 'Alt+Π'],
		['Option with Command as well', key_event('π', 'KeyP', { ...meta, ...alt }), 'CmdOrCtrl+Alt+P', 'CmdOrCtrl+Alt+Π'],
		['no fallback while Control is held', key_event('π', 'KeyP', { ...ctrl, ...alt }), 'CmdOrCtrl+Alt+Π', null],
		['dead key', key_event('Dead', 'KeyE', alt), 'Alt+E', 'Alt+Dead'],
		['digit position', key_event('[', 'Digit5', alt), 'Alt+5', 'Alt+['],
		['Alt with a plain letter needs no fallback', key_event('p', 'KeyP', alt), 'Alt+P', null],
		['Alt on a key that is neither letter nor digit', key_event('–', 'Minus', alt), 'Alt+–', null],
		[
			'Alt+Shift symbol keeps the physical digit',
			key_event('⁄', 'Digit1', { ...alt, ...shift }),
			'Alt+Shift+1',
			'Alt+Shift+⁄'
		],
		['modifier key alone', key_event('Meta', 'MetaLeft', meta), 'CmdOrCtrl+Meta', null]
	])('%s', (_, event, normalised, raw) => {
		expect(hotkey_from_event(event)).toBe(normalised);
		expect(raw_hotkey_from_event(event)).toBe(raw);
	});
});

describe('physical_key_fallback', () => {
	it.each([
		[key_event('π', 'KeyP', alt), 'P'],
		[key_event('¡', 'Digit1', alt), '1'],
		[key_event('π', 'KeyP'), null],
		[key_event('π', 'KeyP', { ...alt, ...ctrl }), null],
		[key_event('a', 'KeyA', alt), null],
		[key_event('7', 'Digit7', alt), null],
		[key_event('π', 'Numpad1', alt), null],
		[key_event('π', 'Keyp', alt), null]
	])('%j gives %j', (event, fallback) => {
		expect(physical_key_fallback(event)).toBe(fallback);
	});
});
