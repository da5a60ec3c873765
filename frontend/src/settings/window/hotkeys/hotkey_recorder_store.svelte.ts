import type { HotkeyConflict } from '../../../hotkeys/hotkey_service';

export interface HotkeyRecorderState {
	open: boolean;
	action_id: string | null;
	current_keys: readonly string[];
	pending_key: string | null;
	conflict: HotkeyConflict | null;
	error: string | null;
}

const CLOSED: HotkeyRecorderState = Object.freeze({
	open: false,
	action_id: null,
	current_keys: Object.freeze([]) as readonly string[],
	pending_key: null,
	conflict: null,
	error: null
});

/** The key recorder of the Settings window's hotkeys tab (`stores.hotkey_recorder`). */
export class HotkeyRecorderStore {
	state = $state.raw<HotkeyRecorderState>(CLOSED);

	/** An action with exactly one key starts with that key pending, so saving it again is no change. */
	open(action_id: string, current_keys: readonly string[]): void {
		this.state = {
			open: true,
			action_id,
			current_keys: [...current_keys],
			pending_key: current_keys.length === 1 ? current_keys[0] : null,
			conflict: null,
			error: null
		};
	}

	close(): void {
		this.state = CLOSED;
	}

	set_error(message: string): void {
		this.state = { ...this.state, error: message, conflict: null };
	}

	set_pending(key: string, conflict: HotkeyConflict | null): void {
		this.state = { ...this.state, pending_key: key, conflict, error: null };
	}
}
