// A document window's action-module record over real stores and real workspace and vault services, for tests.
import { ActionRegistry } from '../core/action_registry';
import type { ActionModule, ActionModuleContext, SettingsStoreView } from './app_types';
import { OpStore } from '../core/op_store.svelte';
import { UiStore } from '../core/ui_store.svelte';
import { create_workspace_port } from '../workspace/workspace_port';
import { WorkspaceService } from '../workspace/workspace_service';
import { create_vault_port } from '../vault/vault_port';
import { VaultService } from '../vault/vault_service';
import { OpenVaultStore } from '../vault/vault_store.svelte';
import { create_update_port } from '../update/update_port';
import { UpdateService } from '../update/update_service';
import {
	create_settings_port,
	create_vault_settings_port,
	serialize_settings_writes,
	serialize_vault_settings_writes
} from '../settings/settings_ports';
import { SettingsService } from '../settings/settings_service';
import { AppSettingsStore } from '../settings/settings_store.svelte';
import { HotkeyService } from '../hotkeys/hotkey_service';
import { create_color_scheme_port, create_theme_probe_port } from '../theme/theme_ports';
import { ThemeService } from '../theme/theme_service';
import { ClipboardService, clipboard_port } from '../clipboard';
import { create_editor_port } from '../editor/editor_port';
import { EditorService } from '../editor/editor_service';
import { EditorStore } from '../editor/editor_store.svelte';
import { editor_host_callbacks } from '../editor/host_callbacks';
import { OutlineService } from '../outline/outline_service';
import { OutlineStore } from '../outline/outline_store.svelte';
import { NO_TABS } from './no_tabs';

export interface SettingsFixture extends SettingsStoreView {
	loaded: boolean;
	global: { zoom_percent: number; confirm_window_close: boolean; show_vault_dashboard_on_open: boolean };
}

export function settings_fixture(overrides: Partial<SettingsFixture['global']> = {}): SettingsFixture {
	return {
		loaded: true,
		global: { zoom_percent: 100, confirm_window_close: false, show_vault_dashboard_on_open: true, ...overrides }
	};
}

/** A real settings store showing the fixture's values; without a fixture, one that has not loaded. */
function settings_store_of(fixture: SettingsFixture | undefined): AppSettingsStore {
	const store = new AppSettingsStore();
	if (fixture === undefined) return store;
	store.patch_global(fixture.global);
	if (fixture.loaded) store.mark_loaded();
	return store;
}

export function module_context(
	modules: ActionModule[],
	options: { settings?: SettingsFixture; reset_app_state?: boolean } = {}
): ActionModuleContext {
	const vault = new OpenVaultStore();
	const op = new OpStore();
	const settings_port = serialize_settings_writes(create_settings_port());
	const vault_settings_port = serialize_vault_settings_writes(create_vault_settings_port());
	const vault_port = create_vault_port();
	const registry = new ActionRegistry();
	const editor = new EditorStore();
	const outline = new OutlineStore();
	const editor_service = new EditorService({
		editor_port: create_editor_port(),
		vault_store: vault,
		editor_store: editor,
		tab_store: NO_TABS,
		op_store: op,
		callbacks: editor_host_callbacks(registry),
		now_ms: () => 1_000
	});
	const context: ActionModuleContext = {
		registry,
		stores: { ui: new UiStore(), settings: settings_store_of(options.settings), vault, op, editor, outline },
		services: {
			settings: new SettingsService(settings_port, vault_settings_port, vault_port),
			clipboard: new ClipboardService(clipboard_port(), editor, op, () => 1_000),
			editor: editor_service,
			outline: new OutlineService(editor_service, outline),
			hotkey: new HotkeyService(settings_port, op, () => 1_000),
			theme: new ThemeService(settings_port, create_color_scheme_port(), create_theme_probe_port(), op, () => 1_000),
			update: new UpdateService(create_update_port(), op, () => 1_000),
			workspace: new WorkspaceService(create_workspace_port()),
			vault: new VaultService({
				vault_port,
				settings_port,
				vault_settings_port,
				vault_store: vault,
				op_store: op,
				now_ms: () => 1_000
			})
		},
		default_mount_config: {
			reset_app_state: options.reset_app_state ?? false,
			bootstrap_default_vault_path: null
		}
	};
	for (const register of modules) register(context);
	return context;
}
