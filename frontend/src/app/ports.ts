import { create_workspace_port, type WorkspacePort } from '../workspace/workspace_port';
import { create_vault_port, type VaultPort } from '../vault/vault_port';
import { create_notes_port, type NotesPort } from '../notes/notes_port';
import { create_watcher_port, type WatcherPort } from '../watcher/watcher_port';
import { create_external_notes_port, type ExternalNotesPort } from '../documents/external_notes_port';
import { create_update_port, type UpdatePort } from '../update/update_port';
import { clipboard_port, type ClipboardPort } from '../clipboard';
import { create_editor_port, type LazyEditorPort } from '../editor/editor_port';
import { parse_in_worker, parse_parts_in_worker } from '../editor/session/parse_in_worker';
import { create_unicode_tables_port } from '../editor/unicode_tables_port';
import { create_clipboard_image_port } from '../editor/clipboard_image_port';
import { create_assets_port, type AssetsPort } from '../assets/assets_port';
import { create_file_search_port, type FileSearchPort } from '../search/file_search_port';
import { create_recent_files_port, type RecentFilesPort } from '../recent_files/recent_files_port';
import { create_session_port, type SessionPort } from '../tabs/session_port';
import { create_shell_port, type ShellPort } from '../shell/shell_port';
import { create_print_port, type PrintPort } from '../print/print_port';
import { create_print_layout_port, type PrintLayoutPort } from '../print/print_layout_port';
import {
	create_settings_port,
	create_vault_settings_port,
	type SettingsPort,
	type VaultSettingsPort
} from '../settings/settings_ports';
import {
	create_color_scheme_port,
	create_theme_probe_port,
	type ColorSchemePort,
	type ThemeProbePort
} from '../theme/theme_ports';

// Building a port sends nothing; ports only wrap commands and shell calls.

export interface DocumentWindowPorts {
	vault: VaultPort;
	notes: NotesPort;
	external_notes: ExternalNotesPort;
	settings: SettingsPort;
	vault_settings: VaultSettingsPort;
	clipboard: ClipboardPort;
	update: UpdatePort;
	watcher: WatcherPort;
	workspace: WorkspacePort;
	color_scheme: ColorSchemePort;
	theme_probe: ThemeProbePort;
	editor: LazyEditorPort;
	assets: AssetsPort;
	file_search: FileSearchPort;
	recent_files: RecentFilesPort;
	session: SessionPort;
	shell: ShellPort;
	print: PrintPort;
	print_layout: PrintLayoutPort;
}

export function create_document_window_ports(): DocumentWindowPorts {
	const vault = create_vault_port();
	const notes = create_notes_port();
	const settings = create_settings_port();
	const vault_settings = create_vault_settings_port();
	const clipboard = clipboard_port();
	const update = create_update_port();
	const watcher = create_watcher_port();
	const workspace = create_workspace_port();
	const assets = create_assets_port();
	return {
		vault,
		notes,
		external_notes: create_external_notes_port(),
		settings,
		vault_settings,
		clipboard,
		update,
		watcher,
		workspace,
		color_scheme: create_color_scheme_port(),
		theme_probe: create_theme_probe_port(),
		editor: create_editor_port({
			unicode_tables: create_unicode_tables_port(),
			clipboard_image: create_clipboard_image_port(),
			resolve_asset_url_for_vault: assets.resolve_asset_url,
			resolve_asset_url_for_folder: assets.resolve_folder_asset_url,
			asset_size: assets.read_asset_size,
			parse_markdown_tree: parse_in_worker,
			parse_markdown_parts: parse_parts_in_worker
		}),
		assets,
		file_search: create_file_search_port(),
		recent_files: create_recent_files_port(),
		session: create_session_port(),
		shell: create_shell_port(),
		print: create_print_port(),
		print_layout: create_print_layout_port()
	};
}

export interface SettingsWindowPorts {
	settings: SettingsPort;
	vault_settings: VaultSettingsPort;
	vault: VaultPort;
	workspace: WorkspacePort;
	shell: ShellPort;
	clipboard: ClipboardPort;
	color_scheme: ColorSchemePort;
	theme_probe: ThemeProbePort;
}

export function create_settings_window_ports(): SettingsWindowPorts {
	return {
		settings: create_settings_port(),
		vault_settings: create_vault_settings_port(),
		vault: create_vault_port(),
		workspace: create_workspace_port(),
		shell: create_shell_port(),
		clipboard: clipboard_port(),
		color_scheme: create_color_scheme_port(),
		theme_probe: create_theme_probe_port()
	};
}
