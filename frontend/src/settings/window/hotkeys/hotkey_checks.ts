import { is_reserved_hotkey, validate_hotkey } from '../../../hotkeys/key_string';

/** Said when an action is asked to store a reserved key. */
export const RESERVED_HOTKEY_ERROR = 'This hotkey is reserved by the system';
/** Said by the recorder while it listens, when the user presses a reserved key. */
export const RESERVED_KEY_RECORDING_ERROR = 'This key is reserved by the system';
export const INVALID_HOTKEY_ERROR = 'Invalid hotkey';

/** Why a key cannot be bound, or null when it can; `reserved_text` differs by who asks. */
export function hotkey_problem(key: string, reserved_text: string): string | null {
	const validation = validate_hotkey(key);
	if (!validation.valid) return validation.error || INVALID_HOTKEY_ERROR;
	if (is_reserved_hotkey(key)) return reserved_text;
	return null;
}
