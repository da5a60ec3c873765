// The settings action modules of a document window, as its ordered module list registers them.
import type { ActionModuleContext } from '../app/app_types';
import { DEFAULT_HOTKEYS } from '../hotkeys';
import { register_settings_actions, register_settings_open_actions } from './settings_actions';

export function settings_action_module({ registry, stores, services }: ActionModuleContext): void {
	register_settings_actions({
		registry,
		settings_store: stores.settings,
		settings_service: services.settings,
		theme_service: services.theme,
		hotkey_service: services.hotkey,
		default_bindings: DEFAULT_HOTKEYS,
		window_label: () => services.workspace.window_label()
	});
}

export function settings_open_action_module({ registry, stores }: ActionModuleContext): void {
	register_settings_open_actions({ registry, settings_store: stores.settings });
}
