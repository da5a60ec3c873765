import type { ActionRegistry } from '../core/action_registry';
import type { Stores } from './stores';
import type { DocumentWindowPorts } from './ports';
import { ClipboardService } from '../clipboard';
import { EditorService } from '../editor/editor_service';
import { editor_host_callbacks } from '../editor/host_callbacks';
import { HotkeyService } from '../hotkeys/hotkey_service';
import { OutlineService } from '../outline/outline_service';
import { RecentFilesService } from '../recent_files/recent_files_service';
import { SearchService } from '../search/search_service';
import { serialize_settings_writes, serialize_vault_settings_writes } from '../settings/settings_ports';
import { SettingsService } from '../settings/settings_service';
import { SessionService } from '../tabs/session_service';
import { TabService } from '../tabs/tab_service';
import { ThemeService } from '../theme/theme_service';
import { UpdateService } from '../update/update_service';
import { VaultService } from '../vault/vault_service';
import { FolderService } from '../notes/folder_service';
import { WatcherService } from '../watcher/watcher_service';
import { WorkspaceService } from '../workspace/workspace_service';
import { ShellService } from '../shell/shell_service';
import { PrintService } from '../print/print_service';
import { NoteService } from '../documents/note_service';
import { create_window_documents } from '../documents/window_documents';
import { ConflictToast } from '../documents/conflict_toast';
import { ACTION_IDS } from '../core/action_ids';
import { create_root_documents } from '../tab_strip/root_documents';

export interface DocumentWindowServicesInput {
	ports: DocumentWindowPorts;
	stores: Stores;
	/** The services that run actions (the editor host's callbacks) execute them here. */
	registry: ActionRegistry;
	now_ms: () => number;
}

/**
 * Builds a document window's services over its ports and stores, for the composition root and
 * the tests alike. Building sends no command.
 */
export function create_document_window_services({ ports, stores, registry, now_ms }: DocumentWindowServicesInput) {
	// Every service of the window writes settings through these, so its writes reach the back end
	// one at a time per store.
	const settings_port = serialize_settings_writes(ports.settings);
	const vault_settings_port = serialize_vault_settings_writes(ports.vault_settings);
	const editor = new EditorService({
		editor_port: ports.editor,
		vault_store: stores.vault,
		editor_store: stores.editor,
		tab_store: stores.tab,
		op_store: stores.op,
		callbacks: editor_host_callbacks(registry),
		now_ms
	});
	const watcher = new WatcherService(ports.watcher);
	const notes_store = stores.notes;
	const note = new NoteService({
		notes_port: ports.notes,
		external_notes_port: ports.external_notes,
		assets_port: ports.assets,
		vault_store: stores.vault,
		notes_store: {
			add_note: (meta) => notes_store.add_note(meta),
			remove_note: (id) => notes_store.remove_note(id),
			rename_note: (from, to) => notes_store.rename_note(from, to),
			has_note: (path) => notes_store.notes.some((entry) => entry.path === path)
		},
		editor_store: stores.editor,
		op_store: stores.op,
		editor_service: editor,
		now_ms,
		on_file_written: (path) => watcher.suppress_next(path),
		has_conflict: (path) => stores.tab.has_conflict(path)
	});
	const documents = create_window_documents({
		editor_store: stores.editor,
		editor_service: editor,
		tab_store: stores.tab,
		note_service: note
	});
	const session = new SessionService({
		session_port: ports.session,
		session_store: stores.session,
		vault_store: stores.vault,
		tab_store: stores.tab,
		editor_store: stores.editor,
		notes_store: stores.notes,
		editor_service: editor,
		get_notes_meta: (paths) => note.get_notes_meta(paths),
		now_ms
	});
	const root_documents = create_root_documents({
		tab_store: stores.tab,
		editor_store: stores.editor,
		ui_store: stores.ui,
		editor_service: editor,
		note_service: note,
		session_service: session,
		create_blank_draft: async () => {
			if (registry.has(ACTION_IDS.note_create)) await registry.execute(ACTION_IDS.note_create);
		}
	});
	return {
		note,
		session,
		root_documents,
		conflict_toast: new ConflictToast(),
		settings: new SettingsService(settings_port, vault_settings_port, ports.vault),
		workspace: new WorkspaceService(ports.workspace),
		shell: new ShellService(ports.shell),
		print: new PrintService({
			print_port: ports.print,
			print_layout: ports.print_layout,
			editor_store: stores.editor,
			vault_store: stores.vault,
			op_store: stores.op,
			now_ms
		}),
		update: new UpdateService(ports.update, stores.op, now_ms),
		clipboard: new ClipboardService(ports.clipboard, stores.editor, stores.op, now_ms),
		editor,
		tab: new TabService(stores.tab),
		outline: new OutlineService(editor, stores.outline),
		hotkey: new HotkeyService(settings_port, stores.op, now_ms),
		theme: new ThemeService(settings_port, ports.color_scheme, ports.theme_probe, stores.op, now_ms),
		vault: new VaultService({
			vault_port: ports.vault,
			notes_port: ports.notes,
			settings_port,
			vault_settings_port,
			vault_store: stores.vault,
			notes_store: stores.notes,
			editor_store: stores.editor,
			op_store: stores.op,
			search_store: stores.search,
			now_ms
		}),
		search: new SearchService({
			file_search_port: ports.file_search,
			search_store: stores.search,
			has_action: (action_id) => registry.has(action_id)
		}),
		recent_files: new RecentFilesService({
			recent_files_port: ports.recent_files,
			file_search_port: ports.file_search,
			vault_store: stores.vault,
			recent_files_store: stores.recent_files,
			now_ms
		}),
		watcher,
		documents,
		folder: new FolderService({
			notes_port: ports.notes,
			vault_store: stores.vault,
			notes_store: stores.notes,
			documents,
			op_store: stores.op,
			own_changes: watcher,
			now_ms
		})
	};
}

/** The services of a document window. */
export type Services = ReturnType<typeof create_document_window_services>;
