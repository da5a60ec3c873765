import { ACTION_IDS } from '../../../core/action_ids';
import type { HotkeyPhase, HotkeysConfig } from '../../../hotkeys';
import type { HotkeyRecorderState } from './hotkey_recorder_store.svelte';

type Execute = (id: string, payload?: unknown) => unknown;

export interface HotkeyRecorderCallbacks {
	on_record: (key: string) => void;
	on_save: () => void;
	on_cancel: () => void;
}

function phase_of(config: HotkeysConfig, action_id: string): HotkeyPhase {
	return config.bindings.find((binding) => binding.action_id === action_id)?.phase ?? 'capture';
}

/**
 * What the Settings window hands `HotkeyRecorder`: a recorded key is checked against the bindings
 * of its action's phase, and "Save" binds the pending key even over a conflict.
 */
export function hotkey_recorder_callbacks(
	execute: Execute,
	state: () => HotkeyRecorderState,
	config: () => HotkeysConfig
): HotkeyRecorderCallbacks {
	return {
		on_record: (key) => {
			const action_id = state().action_id ?? '';
			void execute(ACTION_IDS.hotkey_record_key, { action_id, key, phase: phase_of(config(), action_id) });
		},
		on_save: () => {
			const { action_id, pending_key } = state();
			if (!action_id || pending_key === null) return;
			void execute(ACTION_IDS.hotkey_set_binding, {
				action_id,
				key: pending_key,
				phase: phase_of(config(), action_id),
				force: true
			});
		},
		on_cancel: () => void execute(ACTION_IDS.hotkey_close_editor)
	};
}
