import { ACTION_IDS, type ActionId } from '../core/action_ids';
import type { StopReactor } from '../core/reactor';
import type { HotkeysConfig } from '../hotkeys';
import { MENU_COMMAND_ACTIONS } from './window_event_reactors';

/** The menu's item for each of its commands, and for the Settings window's. */
const MENU_ITEM_PREFIX = 'fennowick.';
const MENU_ITEM_ACTIONS: readonly (readonly [string, ActionId])[] = [
	[`${MENU_ITEM_PREFIX}settings`, ACTION_IDS.settings_open],
	...Object.entries(MENU_COMMAND_ACTIONS).map(([id, action]) => [`${MENU_ITEM_PREFIX}${id}`, action] as const)
];

/** Each menu item's key text: the first key bound to its action, or null. */
export function menu_key_texts(config: HotkeysConfig): Record<string, string | null> {
	const texts: Record<string, string | null> = {};
	for (const [item, action] of MENU_ITEM_ACTIONS) {
		texts[item] = config.bindings.find((binding) => binding.action_id === action)?.keys[0] ?? null;
	}
	return texts;
}

export interface MenuKeyTextsReactorInput {
	settings_store: { readonly hotkeys_config: HotkeysConfig };
	show: (texts: Readonly<Record<string, string | null>>) => void;
}

/** Keeps the menu's key texts on the bindings, which the hotkey editor may change. */
export function menu_key_texts_reactor({ settings_store, show }: MenuKeyTextsReactorInput): StopReactor {
	let shown = '';
	return $effect.root(() => {
		$effect(() => {
			const config = settings_store.hotkeys_config;
			if (config.bindings.length === 0) return;
			const texts = menu_key_texts(config);
			const key = JSON.stringify(texts);
			if (key === shown) return;
			shown = key;
			show(texts);
		});
	});
}
