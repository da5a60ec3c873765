import { ActionRegistry } from '../core/action_registry';
import { OpStore } from '../core/op_store.svelte';
import { ClipboardService } from '../clipboard';
import { DEFAULT_HOTKEYS } from '../hotkeys';
import { HotkeyService } from '../hotkeys/hotkey_service';
import { register_settings_actions } from '../settings/settings_actions';
import { serialize_settings_writes, serialize_vault_settings_writes } from '../settings/settings_ports';
import { SettingsService } from '../settings/settings_service';
import { AppSettingsStore } from '../settings/settings_store.svelte';
import { HotkeyRecorderStore } from '../settings/window/hotkeys/hotkey_recorder_store.svelte';
import { register_hotkey_editor_actions } from '../settings/window/hotkeys/hotkey_editor_actions';
import { register_settings_window_actions } from '../settings/window/settings_window_actions';
import { SettingsWindowStore, type SettingsVault } from '../settings/window/settings_window_store.svelte';
import { register_app_file_actions } from '../shell/shell_actions';
import { ShellService } from '../shell/shell_service';
import { register_theme_actions } from '../theme/theme_actions';
import { ThemeService } from '../theme/theme_service';
import { WorkspaceService } from '../workspace/workspace_service';
import type { SettingsWindowPorts } from './ports';
import { start_settings_window_reactors } from './reactor_sets';
import { register_zoom_actions } from './zoom_actions';

export interface SettingsWindowAppInput {
	ports: SettingsWindowPorts;
	now_ms?: () => number;
}

/**
 * The Settings window's object graph: stores, registry, services, actions, reactors. Building
 * sends nothing but what the reactors send as they start; the window's start-up work is
 * `settings_window.mounted`.
 */
export function create_settings_window_app({ ports, now_ms = () => Date.now() }: SettingsWindowAppInput) {
	const stores = {
		settings: new AppSettingsStore(),
		settings_window: new SettingsWindowStore(),
		hotkey_recorder: new HotkeyRecorderStore(),
		op: new OpStore()
	};
	const registry = new ActionRegistry();

	const settings_port = serialize_settings_writes(ports.settings);
	const vault_settings_port = serialize_vault_settings_writes(ports.vault_settings);
	const services = {
		settings: new SettingsService<SettingsVault>(settings_port, vault_settings_port, ports.vault),
		theme: new ThemeService(settings_port, ports.color_scheme, ports.theme_probe, stores.op, now_ms),
		hotkey: new HotkeyService(settings_port, stores.op, now_ms),
		workspace: new WorkspaceService(ports.workspace),
		shell: new ShellService(ports.shell),
		// Nothing here has a note to copy.
		clipboard: new ClipboardService(ports.clipboard, { open_note: null }, stores.op, now_ms)
	};
	stores.settings.set_system_scheme(services.theme.current_system_scheme());

	register_settings_actions({
		registry,
		settings_store: stores.settings,
		settings_service: services.settings,
		theme_service: services.theme,
		hotkey_service: services.hotkey,
		default_bindings: DEFAULT_HOTKEYS,
		window_label: () => services.workspace.window_label()
	});
	register_theme_actions({ registry, settings_store: stores.settings, theme_service: services.theme });
	register_hotkey_editor_actions({
		registry,
		settings_store: stores.settings,
		hotkey_recorder: stores.hotkey_recorder,
		hotkey_service: services.hotkey,
		default_bindings: DEFAULT_HOTKEYS
	});
	register_app_file_actions({ registry, shell: services.shell });
	register_zoom_actions({ registry, stores });
	register_settings_window_actions({
		registry,
		settings_store: stores.settings,
		window_store: stores.settings_window,
		settings_service: services.settings,
		theme_service: services.theme,
		workspace: services.workspace,
		clipboard: services.clipboard
	});

	const stop_reactors = start_settings_window_reactors({
		settings_store: stores.settings,
		op_store: stores.op,
		settings_service: services.settings,
		theme_service: services.theme,
		workspace_service: services.workspace,
		action_registry: registry,
		is_busy: () => stores.settings_window.confirmation !== null || stores.hotkey_recorder.state.open
	});

	return {
		stores,
		services,
		action_registry: registry,
		destroy: () => stop_reactors()
	};
}

export type SettingsWindowAppRecord = ReturnType<typeof create_settings_window_app>;
