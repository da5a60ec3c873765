import {
	HOTKEY_CATEGORIES,
	HOTKEY_CATEGORY_ORDER,
	same_keys,
	type HotkeyBinding,
	type HotkeyCategory,
	type HotkeysConfig
} from '../../../hotkeys';

export interface HotkeyRow {
	binding: HotkeyBinding;
	/** The action has default keys and its keys now differ from them. */
	modified: boolean;
	/** One of its keys is held more than once in its phase. */
	conflict: boolean;
}

export interface HotkeyGroup {
	category: HotkeyCategory;
	title: string;
	rows: HotkeyRow[];
}

const phase_key = (phase: string, key: string) => `${phase}\u0000${key}`;

/** The bindings by category in display order, each with its marks; empty categories left out. */
export function hotkey_groups(config: HotkeysConfig, defaults: readonly HotkeyBinding[]): HotkeyGroup[] {
	const holders = new Map<string, number>();
	for (const binding of config.bindings) {
		for (const key of binding.keys) {
			const slot = phase_key(binding.phase, key);
			holders.set(slot, (holders.get(slot) ?? 0) + 1);
		}
	}
	const default_keys = new Map(defaults.map((binding) => [binding.action_id as string, binding.keys]));
	const row = (binding: HotkeyBinding): HotkeyRow => {
		const own = default_keys.get(binding.action_id) ?? [];
		return {
			binding,
			modified: own.length > 0 && !same_keys(binding.keys, own),
			conflict: binding.keys.some((key) => (holders.get(phase_key(binding.phase, key)) ?? 0) > 1)
		};
	};
	return HOTKEY_CATEGORY_ORDER.map((category) => ({
		category,
		title: HOTKEY_CATEGORIES[category],
		rows: config.bindings.filter((binding) => binding.category === category).map(row)
	})).filter((group) => group.rows.length > 0);
}

/** "Save" is offered for a recorded key that changes something and while no error is shown. */
export function can_save_hotkey(
	pending_key: string | null,
	current_keys: readonly string[],
	error: string | null
): boolean {
	if (pending_key === null || error !== null) return false;
	return !(current_keys.length === 1 && current_keys[0] === pending_key);
}
