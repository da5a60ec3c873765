import type { OpStore } from '../core/op_store.svelte';
import { error_text } from '$shared/errors';
import { create_logger } from '$shared/logger';
import { merge_hotkey_overrides } from './binding_map';
import type { HotkeyBinding, HotkeyOverride, HotkeyPhase, HotkeysConfig } from './hotkey_types';

const log = create_logger('hotkey_service');

export const HOTKEY_OVERRIDES_KEY = 'hotkey_overrides';

/** What the hotkey service needs of the (serialised) settings port. */
export interface HotkeySettingsPort {
	get_setting(key: string): Promise<unknown>;
	set_setting(key: string, value: unknown): Promise<void>;
}

export interface HotkeyConflict {
	key: string;
	existing_action_id: string;
	existing_label: string;
}

export type HotkeySaveResult = { status: 'success' } | { status: 'failed'; error: string };

const is_override = (value: unknown): value is HotkeyOverride => {
	if (typeof value !== 'object' || value === null || Array.isArray(value)) return false;
	const { action_id, keys } = value as Record<string, unknown>;
	return typeof action_id === 'string' && Array.isArray(keys) && keys.every((key) => typeof key === 'string');
};

/**
 * The well-formed overrides of a stored value, in order. Unknown action ids and keys in another
 * form are kept: the merge ignores the first, and the second simply never matches.
 */
export function parse_hotkey_overrides(value: unknown): HotkeyOverride[] {
	if (!Array.isArray(value)) return [];
	return value.filter(is_override).map(({ action_id, keys }) => ({ action_id, keys: [...keys] }));
}

/** The first other binding of the same phase that already has the key. */
export function detect_conflict(
	key: string,
	phase: HotkeyPhase,
	action_id: string,
	config: HotkeysConfig
): HotkeyConflict | null {
	const binding = config.bindings.find(
		(candidate) => candidate.phase === phase && candidate.action_id !== action_id && candidate.keys.includes(key)
	);
	return binding === undefined ? null : { key, existing_action_id: binding.action_id, existing_label: binding.label };
}

export class HotkeyService {
	readonly #settings: HotkeySettingsPort;
	// Taken like the window's other services; none of the hotkey operations records a status.
	readonly #op_store: OpStore;
	readonly #now_ms: () => number;

	constructor(settings_port: HotkeySettingsPort, op_store: OpStore, now_ms: () => number) {
		this.#settings = settings_port;
		this.#op_store = op_store;
		this.#now_ms = now_ms;
	}

	/** Never fails: a failed read gives no overrides, so the default bindings apply. */
	async load_hotkey_overrides(): Promise<HotkeyOverride[]> {
		try {
			return parse_hotkey_overrides(await this.#settings.get_setting(HOTKEY_OVERRIDES_KEY));
		} catch (failure) {
			log.error('Load hotkey overrides failed', { error: error_text(failure) });
			return [];
		}
	}

	async save_hotkey_overrides(overrides: readonly HotkeyOverride[]): Promise<HotkeySaveResult> {
		try {
			await this.#settings.set_setting(
				HOTKEY_OVERRIDES_KEY,
				overrides.map(({ action_id, keys }) => ({ action_id, keys: [...keys] }))
			);
			return { status: 'success' };
		} catch (failure) {
			const error = error_text(failure);
			log.error('Save hotkey overrides failed', { error });
			return { status: 'failed', error };
		}
	}

	merge_config(defaults: readonly HotkeyBinding[], overrides: readonly HotkeyOverride[]): HotkeysConfig {
		return merge_hotkey_overrides(defaults, overrides);
	}

	detect_conflict(key: string, phase: HotkeyPhase, action_id: string, config: HotkeysConfig): HotkeyConflict | null {
		return detect_conflict(key, phase, action_id, config);
	}
}
