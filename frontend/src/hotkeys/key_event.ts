import type { HotkeyKeyEvent } from './hotkey_types';

/** The character a shifted key gives on a US keyboard, mapped back to the key's own character. */
export const SHIFTED_KEY_MAP: ReadonlyMap<string, string> = new Map([
	['~', '`'],
	['!', '1'],
	['@', '2'],
	['#', '3'],
	['$', '4'],
	['%', '5'],
	['^', '6'],
	['&', '7'],
	['*', '8'],
	['(', '9'],
	[')', '0'],
	['_', '-'],
	['+', '='],
	['{', '['],
	['}', ']'],
	['|', '\\'],
	[':', ';'],
	['"', "'"],
	['<', ','],
	['>', '.'],
	['?', '/']
]);

const ASCII_LETTER_OR_DIGIT = /^[A-Za-z0-9]$/;
const PHYSICAL_LETTER = /^Key([A-Z])$/;
const PHYSICAL_DIGIT = /^Digit([0-9])$/;

function is_single_character(text: string): boolean {
	return [...text].length === 1;
}

/**
 * Option (Alt) with a letter types a special character or a dead key on macOS layouts; the key's
 * physical position still names the combination the user meant (Option+P is Alt+P, not Alt+π).
 */
export function physical_key_fallback(event: HotkeyKeyEvent): string | null {
	if (!event.altKey || event.ctrlKey || ASCII_LETTER_OR_DIGIT.test(event.key)) return null;
	const match = PHYSICAL_LETTER.exec(event.code) ?? PHYSICAL_DIGIT.exec(event.code);
	return match ? match[1] : null;
}

export function compose_hotkey(event: HotkeyKeyEvent, fallback: string | null): string {
	const parts: string[] = [];
	if (event.metaKey || event.ctrlKey) parts.push('CmdOrCtrl');
	if (event.altKey) parts.push('Alt');
	if (event.shiftKey) parts.push('Shift');
	parts.push(base_key(event, fallback));
	return parts.join('+');
}

function base_key(event: HotkeyKeyEvent, fallback: string | null): string {
	const { key } = event;
	if (key === ' ') return 'Space';
	if (fallback !== null) return fallback;
	// WebKitGTK reports Shift+Tab as "Unidentified"; the physical key still names it.
	if (key === 'Unidentified' && event.code) {
		const match = PHYSICAL_LETTER.exec(event.code) ?? PHYSICAL_DIGIT.exec(event.code);
		return match ? match[1] : event.code;
	}
	const unshifted = event.shiftKey ? SHIFTED_KEY_MAP.get(key) : undefined;
	if (unshifted !== undefined) return unshifted;
	if (is_single_character(key)) return key.toUpperCase();
	return key;
}

export function hotkey_from_event(event: HotkeyKeyEvent): string {
	return compose_hotkey(event, physical_key_fallback(event));
}

/** The key string of the produced character, given only when it differs from the physical form. */
export function raw_hotkey_from_event(event: HotkeyKeyEvent): string | null {
	return physical_key_fallback(event) === null ? null : compose_hotkey(event, null);
}
