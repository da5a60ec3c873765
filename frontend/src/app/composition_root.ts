import { ActionRegistry } from '../core/action_registry';
import { register_action_modules } from './action_modules';
import type { Stores } from './app_types';
import type { MountConfig } from '../core/mount_config';
import type { DocumentWindowPorts } from './ports';
import { start_document_window_reactors } from './reactor_sets';
import { create_stores } from './stores';
import { WorkspaceService } from '../workspace/workspace_service';
import { VaultService } from '../vault/vault_service';
import { UpdateService } from '../update/update_service';
import { serialize_settings_writes, serialize_vault_settings_writes } from '../settings/settings_ports';
import { SettingsService } from '../settings/settings_service';
import { HotkeyService } from '../hotkeys/hotkey_service';
import { ThemeService } from '../theme/theme_service';
import { ClipboardService } from '../clipboard';
import { EditorService } from '../editor/editor_service';
import { editor_host_callbacks } from '../editor/host_callbacks';
import { OutlineService } from '../outline/outline_service';
import { NO_TABS } from './no_tabs';

export interface AppRecord {
	stores: Stores;
	action_registry: ActionRegistry;
	/** Called once, when the page goes away. */
	destroy: () => void;
}

export interface DocumentWindowAppInput {
	ports: DocumentWindowPorts;
	now_ms?: () => number;
	default_mount_config: MountConfig;
}

/**
 * Builds one document window's whole object graph. Nothing here talks to the back end except
 * what a reactor does when it starts; the window's start-up work is `app.mounted`.
 */
export function create_document_window_app({
	ports,
	now_ms = () => Date.now(),
	default_mount_config
}: DocumentWindowAppInput): AppRecord {
	const stores = create_stores();
	// Every service of the window writes settings through these, so its writes reach the back end
	// one at a time per store.
	const settings_port = serialize_settings_writes(ports.settings);
	const vault_settings_port = serialize_vault_settings_writes(ports.vault_settings);
	const registry = new ActionRegistry();
	const settings_service = new SettingsService(settings_port, vault_settings_port, ports.vault);
	const workspace_service = new WorkspaceService(ports.workspace);
	const update_service = new UpdateService(ports.update, stores.op, now_ms);
	const clipboard_service = new ClipboardService(ports.clipboard, stores.editor, stores.op, now_ms);
	const editor_service = new EditorService({
		editor_port: ports.editor,
		vault_store: stores.vault,
		editor_store: stores.editor,
		tab_store: NO_TABS,
		op_store: stores.op,
		callbacks: editor_host_callbacks(registry),
		now_ms
	});
	const outline_service = new OutlineService(editor_service, stores.outline);
	const hotkey_service = new HotkeyService(settings_port, stores.op, now_ms);
	const theme_service = new ThemeService(settings_port, ports.color_scheme, ports.theme_probe, stores.op, now_ms);
	stores.settings.set_system_scheme(theme_service.current_system_scheme());
	const vault_service = new VaultService({
		vault_port: ports.vault,
		settings_port,
		vault_settings_port,
		vault_store: stores.vault,
		op_store: stores.op,
		now_ms
	});

	register_action_modules({
		registry,
		stores: {
			ui: stores.ui,
			settings: stores.settings,
			vault: stores.vault,
			op: stores.op,
			editor: stores.editor,
			outline: stores.outline
		},
		services: {
			vault: vault_service,
			settings: settings_service,
			clipboard: clipboard_service,
			update: update_service,
			hotkey: hotkey_service,
			theme: theme_service,
			workspace: workspace_service,
			editor: editor_service,
			outline: outline_service
		},
		default_mount_config
	});

	const stop_reactors = start_document_window_reactors({
		ui_store: stores.ui,
		settings_store: stores.settings,
		op_store: stores.op,
		vault_store: stores.vault,
		tab_store: NO_TABS,
		editor_store: stores.editor,
		editor_service,
		editor_port: ports.editor,
		outline_service,
		settings_service,
		theme_service,
		workspace_service,
		action_registry: registry
	});

	return {
		stores,
		action_registry: registry,
		destroy: () => {
			stop_reactors();
			editor_service.unmount();
		}
	};
}
