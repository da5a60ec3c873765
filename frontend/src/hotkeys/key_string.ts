import { PLATFORM } from '$shared/platform';
import type { HotkeyBinding } from './hotkey_types';

export const RESERVED_HOTKEYS: readonly string[] = Object.freeze([
	'CmdOrCtrl+Q',
	'CmdOrCtrl+C',
	'CmdOrCtrl+V',
	'CmdOrCtrl+X',
	'CmdOrCtrl+Z',
	'CmdOrCtrl+A',
	'Alt+F4'
]);

/** Base keys that are valid without a modifier. */
export const FUNCTION_KEYS: readonly string[] = Object.freeze(Array.from({ length: 12 }, (_, i) => `F${i + 1}`));

/** Texts that may not stand as the base key. */
export const MODIFIER_NAMES: readonly string[] = Object.freeze(['CmdOrCtrl', 'Ctrl', 'Cmd', 'Alt', 'Shift', 'Meta']);

const MAC_MODIFIER_DISPLAY: Readonly<Record<string, string>> = { CmdOrCtrl: '⌘', Alt: '⌥', Shift: '⇧' };
const OTHER_MODIFIER_DISPLAY: Readonly<Record<string, string>> = {
	CmdOrCtrl: 'Ctrl',
	Alt: 'Alt',
	Shift: 'Shift'
};

const PAGE_IS_MACOS = PLATFORM.is_macos;

export const EMPTY_HOTKEY_ERROR = 'Hotkey cannot be empty';
export const MISSING_MODIFIER_ERROR = 'Hotkey must include at least one modifier (Cmd/Ctrl, Alt, or Shift)';
export const MODIFIER_ONLY_ERROR = 'Hotkey cannot be modifier-only';

export type HotkeyValidation = { valid: true } | { valid: false; error: string };

export interface ParsedHotkey {
	modifiers: string[];
	base_key: string;
}

export function parse_hotkey(text: string): ParsedHotkey {
	const parts = text.split('+');
	const base_key = parts.pop() ?? '';
	return { modifiers: parts, base_key };
}

export function validate_hotkey(text: string): HotkeyValidation {
	if (text.trim() === '') return { valid: false, error: EMPTY_HOTKEY_ERROR };
	const { modifiers, base_key } = parse_hotkey(text);
	if (FUNCTION_KEYS.includes(base_key)) return { valid: true };
	// Only the presence of modifier parts counts, not what they say.
	if (modifiers.length === 0) return { valid: false, error: MISSING_MODIFIER_ERROR };
	if (MODIFIER_NAMES.includes(base_key)) return { valid: false, error: MODIFIER_ONLY_ERROR };
	return { valid: true };
}

export function is_reserved_hotkey(text: string): boolean {
	return RESERVED_HOTKEYS.includes(text);
}

export function format_hotkey(text: string, is_macos: boolean = PAGE_IS_MACOS): string {
	const display = is_macos ? MAC_MODIFIER_DISPLAY : OTHER_MODIFIER_DISPLAY;
	const { modifiers, base_key } = parse_hotkey(text);
	return [...modifiers.map((modifier) => display[modifier] ?? modifier), base_key].join('+');
}

export function same_keys(a: readonly string[], b: readonly string[]): boolean {
	return a.length === b.length && a.every((key, i) => key === b[i]);
}

export function without_key(keys: readonly string[], key: string): string[] {
	return keys.filter((k) => k !== key);
}

const CMD_OR_CTRL_SYNONYMS = ['cmd', 'ctrl', 'mod', 'command', 'control'];

/**
 * Lower-case spellings a search text may use for a key string ("cmd+opt+p" for CmdOrCtrl+Alt+P),
 * its key-cap form ("⌘+⌥+p" on macOS) among them.
 */
export function hotkey_search_forms(text: string, is_macos: boolean = PAGE_IS_MACOS): string[] {
	const lower = text.toLowerCase();
	// Formatted before lowering: the modifier names it replaces are written in mixed case.
	const forms = new Set([lower, format_hotkey(text, is_macos).toLowerCase()]);
	for (const word of CMD_OR_CTRL_SYNONYMS) forms.add(lower.replace('cmdorctrl', word));
	for (const form of [...forms]) {
		forms.add(form.replace('alt', 'option'));
		forms.add(form.replace('alt', 'opt'));
	}
	return [...forms];
}

export function binding_matches_query(
	binding: HotkeyBinding,
	query: string,
	is_macos: boolean = PAGE_IS_MACOS
): boolean {
	const q = query.trim().toLowerCase();
	if (q === '') return true;
	if (binding.label.toLowerCase().includes(q)) return true;
	if (binding.description.toLowerCase().includes(q)) return true;
	return binding.keys.some((key) => hotkey_search_forms(key, is_macos).some((form) => form.includes(q)));
}
