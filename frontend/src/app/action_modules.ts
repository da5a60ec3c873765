import { register_app_actions } from './app_actions';
import type { ActionModule, ActionModuleContext, ModuleContext } from './app_types';
import { register_help_actions } from './help_actions';
import { register_ui_actions } from './ui_actions';
import { register_zoom_actions } from './zoom_actions';
import { DEFAULT_HOTKEYS } from '../hotkeys';
import { register_settings_actions, register_settings_open_actions } from '../settings/settings_actions';
import { register_theme_actions } from '../theme/theme_actions';
import { register_editor_actions } from '../editor/editor_actions';
import { register_outline_actions } from '../outline/outline_actions';
import { register_recent_files_actions } from '../recent_files/recent_files_actions';
import { register_update_actions } from '../update/update_actions';
import { register_vault_actions } from '../vault/vault_actions';
import { register_folder_actions } from '../notes/folder_actions';
import { register_omnibar_actions } from '../omnibar/omnibar_actions';
import { register_find_in_file_actions } from '../find_in_file/find_in_file_actions';
import { ACTION_IDS } from '../core/action_ids';
import { register_note_actions } from '../documents/note_actions';
import { register_image_paste_actions } from '../documents/image_paste_actions';
import { settle_active_tab } from '../documents/settle_active_tab';
import { register_tab_actions } from '../tab_strip/tab_actions';
import { register_tab_transfer_actions } from '../tab_strip/tab_transfer_actions';
import { register_shell_actions } from '../shell/shell_actions';
import { register_window_actions } from '../workspace/window_actions';
import { register_print_actions } from '../print/print_actions';

// The settings and theme actions serve the Settings window as well, so they take their parts of
// the window one by one.

export function settings_action_module({
	registry,
	stores,
	services
}: ModuleContext<'settings', 'settings' | 'theme' | 'hotkey' | 'workspace'>): void {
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

export function settings_open_action_module({
	registry,
	stores,
	services
}: ModuleContext<'settings', 'workspace'>): void {
	register_settings_open_actions({ registry, settings_store: stores.settings, workspace: services.workspace });
}

function theme_action_module({ registry, stores, services }: ModuleContext<'settings', 'theme'>): void {
	register_theme_actions({ registry, settings_store: stores.settings, theme_service: services.theme });
}

type SettleContext = Pick<
	ModuleContext<'tab' | 'editor' | 'settings', 'editor' | 'note' | 'tab'>,
	'stores' | 'services'
>;

/** Keeps the tab being left as the editor shows it and, with autosave on, saves it at once. */
const settle_for =
	({ stores, services }: SettleContext) =>
	() =>
		settle_active_tab({
			tab_store: stores.tab,
			editor_store: stores.editor,
			editor_service: services.editor,
			settings_store: stores.settings,
			note_service: services.note,
			tab_service: services.tab
		});

function note_action_module({
	registry,
	stores,
	services
}: ModuleContext<
	'ui' | 'vault' | 'editor' | 'tab' | 'notes' | 'settings',
	'note' | 'tab' | 'editor' | 'recent_files' | 'workspace' | 'clipboard'
>): void {
	register_note_actions({
		registry,
		ui: stores.ui,
		vault_store: stores.vault,
		editor_store: stores.editor,
		tab_store: stores.tab,
		note_service: services.note,
		recent_files: services.recent_files,
		workspace: services.workspace,
		clipboard: services.clipboard,
		notes: stores.notes,
		// The tree shows what the note service added, renamed or removed; a folder it has not
		// loaded yet is loaded here.
		reload_folder: (folder_path) => {
			if (registry.has(ACTION_IDS.folder_retry_load)) void registry.execute(ACTION_IDS.folder_retry_load, folder_path);
		},
		settle_active_tab: settle_for({ stores, services })
	});
}

function image_paste_action_module({
	registry,
	stores,
	services
}: ModuleContext<'ui' | 'vault' | 'editor' | 'settings', 'note' | 'editor'>): void {
	register_image_paste_actions({
		registry,
		ui: stores.ui,
		vault_store: stores.vault,
		editor_store: stores.editor,
		settings: stores.settings,
		note_service: services.note,
		editor_service: services.editor
	});
}

function tab_action_module({
	registry,
	stores,
	services
}: ModuleContext<'ui' | 'editor' | 'tab' | 'settings', 'editor' | 'note' | 'tab' | 'clipboard'>): void {
	register_tab_actions({
		registry,
		tab_store: stores.tab,
		editor_store: stores.editor,
		ui_store: stores.ui,
		editor_service: services.editor,
		note_service: services.note,
		clipboard_service: services.clipboard,
		settle_left_tab: settle_for({ stores, services })
	});
}

function tab_transfer_action_module({
	registry,
	stores,
	services
}: ModuleContext<
	'ui' | 'editor' | 'tab' | 'vault' | 'settings',
	'editor' | 'note' | 'tab' | 'session' | 'workspace'
>): void {
	register_tab_transfer_actions({
		registry,
		tab_store: stores.tab,
		editor_store: stores.editor,
		ui_store: stores.ui,
		vault_store: stores.vault,
		editor_service: services.editor,
		note_service: services.note,
		session_service: services.session,
		workspace_service: services.workspace,
		settle_left_tab: settle_for({ stores, services })
	});
}

function shell_action_module({ registry, stores, services }: ModuleContext<'vault', 'shell'>): void {
	register_shell_actions({ registry, shell: services.shell, root_path: () => stores.vault.vault?.path ?? null });
}

function print_action_module({ registry, stores, services }: ModuleContext<'ui', 'print'>): void {
	register_print_actions({ registry, print: services.print, ui_store: stores.ui });
}

function window_action_module({ registry, services }: ModuleContext<never, 'workspace'>): void {
	register_window_actions({ registry, workspace: services.workspace });
}

/** The document window's action modules, in registration order. */
const DOCUMENT_WINDOW_ACTION_MODULES: ActionModule[] = [
	register_app_actions,
	register_vault_actions,
	note_action_module,
	image_paste_action_module,
	tab_action_module,
	tab_transfer_action_module,
	settings_action_module,
	settings_open_action_module,
	register_ui_actions,
	register_help_actions,
	theme_action_module,
	register_update_actions,
	register_zoom_actions,
	shell_action_module,
	print_action_module,
	window_action_module,
	register_editor_actions,
	register_outline_actions,
	register_recent_files_actions,
	register_folder_actions,
	register_omnibar_actions,
	register_find_in_file_actions
];

export function register_action_modules(context: ActionModuleContext): void {
	for (const register of DOCUMENT_WINDOW_ACTION_MODULES) register(context);
}
