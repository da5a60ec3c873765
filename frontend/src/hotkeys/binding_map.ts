import type { ActionId } from '../core/action_ids';
import type { HotkeyBinding, HotkeyKeyEvent, HotkeyOverride, HotkeysConfig } from './hotkey_types';
import { hotkey_from_event, raw_hotkey_from_event } from './key_event';

export type BindingMap = ReadonlyMap<string, ActionId>;

/** A key listed by several bindings belongs to the last of them. */
export function build_binding_map(bindings: readonly HotkeyBinding[]): BindingMap {
	const map = new Map<string, ActionId>();
	for (const binding of bindings) {
		for (const key of binding.keys) map.set(key, binding.action_id);
	}
	return map;
}

/**
 * The produced character is tried first, so a binding recorded with the symbol an Alt
 * combination types still runs; otherwise the physical key decides.
 */
export function lookup_binding(map: BindingMap, event: HotkeyKeyEvent): ActionId | undefined {
	const raw = raw_hotkey_from_event(event);
	if (raw !== null) {
		const id = map.get(raw);
		if (id !== undefined) return id;
	}
	return map.get(hotkey_from_event(event));
}

/**
 * The defaults in their order, each with the keys of its override (the later override of an id
 * counts, an empty list unbinds); overrides of ids without a default binding are ignored.
 */
export function merge_hotkey_overrides(
	defaults: readonly HotkeyBinding[],
	overrides: readonly HotkeyOverride[]
): HotkeysConfig {
	const keys_by_id = new Map<string, readonly string[]>();
	for (const override of overrides) keys_by_id.set(override.action_id, override.keys);
	return {
		bindings: defaults.map((binding) => {
			const keys = keys_by_id.get(binding.action_id);
			return keys === undefined ? binding : { ...binding, keys: [...keys] };
		})
	};
}
