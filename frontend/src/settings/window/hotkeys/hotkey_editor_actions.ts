import { toast } from 'svelte-sonner';
import { ACTION_IDS } from '../../../core/action_ids';
import type { ActionRegistry } from '../../../core/action_registry';
import type { HotkeyBinding, HotkeyOverride, HotkeyPhase } from '../../../hotkeys';
import type { HotkeyService } from '../../../hotkeys/hotkey_service';
import type { AppSettingsStore } from '../../settings_store.svelte';
import { RESERVED_HOTKEY_ERROR, hotkey_problem } from './hotkey_checks';
import type { HotkeyRecorderStore } from './hotkey_recorder_store.svelte';

export interface HotkeyEditorActionsInput {
	registry: ActionRegistry;
	settings_store: Pick<AppSettingsStore, 'hotkey_overrides' | 'hotkeys_config' | 'set_hotkeys'>;
	hotkey_recorder: HotkeyRecorderStore;
	hotkey_service: Pick<
		HotkeyService,
		'load_hotkey_overrides' | 'save_hotkey_overrides' | 'merge_config' | 'detect_conflict'
	>;
	/** The platform's default key bindings, which the overrides are merged over. */
	default_bindings: readonly HotkeyBinding[];
}

interface KeyRequest {
	action_id: string;
	key: string;
	phase: HotkeyPhase;
	force: boolean;
}

const text_or_empty = (value: unknown): string => (typeof value === 'string' ? value : '');

function read_key_request(payload: unknown): KeyRequest | null {
	const record = typeof payload === 'object' && payload !== null ? (payload as Record<string, unknown>) : {};
	const action_id = text_or_empty(record.action_id);
	const key = text_or_empty(record.key);
	if (action_id === '' || key === '') return null;
	const phase: HotkeyPhase = record.phase === 'bubble' ? 'bubble' : 'capture';
	return { action_id, key, phase, force: Boolean(record.force) };
}

/** The list with the action's entry replaced by one at the end. */
export function put_override(overrides: readonly HotkeyOverride[], override: HotkeyOverride): HotkeyOverride[] {
	return [...overrides.filter((entry) => entry.action_id !== override.action_id), override];
}

/** The Settings window's `hotkey.*` actions: record a key, bind it, clear, reset. */
export function register_hotkey_editor_actions({
	registry,
	settings_store: store,
	hotkey_recorder: recorder,
	hotkey_service,
	default_bindings
}: HotkeyEditorActionsInput): void {
	// The list is shown as it will be stored at once; a failed write shows what is stored again.
	const save = async (overrides: HotkeyOverride[]) => {
		store.set_hotkeys(overrides, hotkey_service.merge_config(default_bindings, overrides));
		const result = await hotkey_service.save_hotkey_overrides(overrides);
		if (result.status === 'success') return;
		const stored = await hotkey_service.load_hotkey_overrides();
		store.set_hotkeys(stored, hotkey_service.merge_config(default_bindings, stored));
		toast.error(`Could not save the hotkeys: ${result.error}`);
	};

	// A key that cannot be bound is said in the recorder and goes no further.
	const checked_request = (payload: unknown): KeyRequest | null => {
		const request = read_key_request(payload);
		if (request === null) return null;
		const problem = hotkey_problem(request.key, RESERVED_HOTKEY_ERROR);
		if (problem === null) return request;
		recorder.set_error(problem);
		return null;
	};

	const keys_of = (action_id: string): readonly string[] =>
		store.hotkeys_config.bindings.find((binding) => binding.action_id === action_id)?.keys ?? [];

	registry.register({
		id: ACTION_IDS.hotkey_open_editor,
		label: 'Open Hotkey Editor',
		execute: (payload) => {
			const record = typeof payload === 'object' && payload !== null ? (payload as Record<string, unknown>) : {};
			const keys = Array.isArray(record.current_keys)
				? record.current_keys.filter((key): key is string => typeof key === 'string')
				: [];
			recorder.open(text_or_empty(record.action_id), keys);
		}
	});

	registry.register({
		id: ACTION_IDS.hotkey_close_editor,
		label: 'Close Hotkey Editor',
		execute: () => recorder.close()
	});

	registry.register({
		id: ACTION_IDS.hotkey_record_key,
		label: 'Record Hotkey',
		execute: (payload) => {
			const request = checked_request(payload);
			if (request === null) return;
			const conflict = hotkey_service.detect_conflict(
				request.key,
				request.phase,
				request.action_id,
				store.hotkeys_config
			);
			recorder.set_pending(request.key, conflict);
		}
	});

	registry.register({
		id: ACTION_IDS.hotkey_set_binding,
		label: 'Set Hotkey Binding',
		execute: async (payload) => {
			const request = checked_request(payload);
			if (request === null) return;
			const { action_id, key, phase, force } = request;
			const conflict = hotkey_service.detect_conflict(key, phase, action_id, store.hotkeys_config);
			if (conflict !== null && !force) {
				recorder.set_pending(key, conflict);
				return;
			}
			let overrides: HotkeyOverride[] = [...store.hotkey_overrides];
			if (conflict !== null) {
				const kept = keys_of(conflict.existing_action_id).filter((held) => held !== key);
				overrides = put_override(overrides, { action_id: conflict.existing_action_id, keys: kept });
			}
			overrides = put_override(overrides, { action_id, keys: [key] });
			recorder.close();
			await save(overrides);
		}
	});

	registry.register({
		id: ACTION_IDS.hotkey_clear_binding,
		label: 'Clear Hotkey Binding',
		execute: async (action_id) => {
			if (typeof action_id !== 'string') return;
			await save(put_override(store.hotkey_overrides, { action_id, keys: [] }));
		}
	});

	registry.register({
		id: ACTION_IDS.hotkey_reset_all,
		label: 'Reset All Hotkeys',
		execute: () => save([])
	});

	registry.register({
		id: ACTION_IDS.hotkey_reset_single,
		label: 'Reset Single Hotkey',
		execute: async (action_id) => {
			if (typeof action_id !== 'string') return;
			await save(store.hotkey_overrides.filter((entry) => entry.action_id !== action_id));
		}
	});
}
