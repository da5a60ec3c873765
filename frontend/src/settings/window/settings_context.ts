import { getContext, setContext } from 'svelte';
import type { ActionRegistry } from '../../core/action_registry';
import type { AppSettingsStore } from '../settings_store.svelte';
import type { HotkeyRecorderStore } from './hotkeys/hotkey_recorder_store.svelte';
import type { SettingsWindowStore } from './settings_window_store.svelte';

/** What the Settings window's components reach: its stores and its actions. */
export interface SettingsWindowApp {
	stores: { settings: AppSettingsStore; settings_window: SettingsWindowStore; hotkey_recorder: HotkeyRecorderStore };
	action_registry: ActionRegistry;
}

const SETTINGS_CONTEXT = Symbol('settings-context');

export function set_settings_context<App extends SettingsWindowApp>(app: App): App {
	return setContext(SETTINGS_CONTEXT, app);
}

export function get_settings_context(): SettingsWindowApp {
	let app: SettingsWindowApp | undefined;
	try {
		app = getContext<SettingsWindowApp | undefined>(SETTINGS_CONTEXT);
	} catch {
		// Called outside any component.
		app = undefined;
	}
	if (app === undefined) throw new Error('settings context is not available');
	return app;
}
