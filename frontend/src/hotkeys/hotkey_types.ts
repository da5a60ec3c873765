import type { ActionId } from '../core/action_ids';

export type HotkeyPhase = 'capture' | 'bubble';

export type HotkeyCategory = 'general' | 'navigation' | 'view' | 'windows' | 'tabs' | 'editing';

export interface HotkeyBinding {
	readonly action_id: ActionId;
	/** Every key string that runs the action; empty when the action has no key. */
	readonly keys: readonly string[];
	readonly phase: HotkeyPhase;
	readonly label: string;
	readonly description: string;
	readonly category: HotkeyCategory;
	/** True: also runs while no vault or folder root is open. */
	readonly everywhere?: boolean;
}

/** One element of the stored setting `hotkey_overrides`; the id may name no binding at all. */
export interface HotkeyOverride {
	readonly action_id: string;
	readonly keys: readonly string[];
}

export interface HotkeysConfig {
	readonly bindings: readonly HotkeyBinding[];
}

export const HOTKEY_CATEGORIES: Readonly<Record<HotkeyCategory, string>> = Object.freeze({
	general: 'General',
	navigation: 'Navigation',
	view: 'View',
	windows: 'Windows',
	tabs: 'Tabs',
	editing: 'Editing'
});

export const HOTKEY_CATEGORY_ORDER: readonly HotkeyCategory[] = Object.freeze([
	'general',
	'navigation',
	'view',
	'windows',
	'tabs',
	'editing'
]);

/** The fields of a key-down event that key strings are made from. */
export interface HotkeyKeyEvent {
	readonly key: string;
	readonly code: string;
	readonly metaKey: boolean;
	readonly ctrlKey: boolean;
	readonly altKey: boolean;
	readonly shiftKey: boolean;
}
