import { create_logger } from '$shared/logger';
import { detect_platform } from '$shared/platform';
import { current_window, set_menu_key_texts, software_compositing } from '$shared/shell';
import type { ActionRegistry } from '../core/action_registry';
import { app_close_request } from './app_close_request';
import { close_kept_open_reactor } from './close_kept_open_reactor.svelte';
import { edit_command_reactor } from '../editor/edit_command_reactor';
import { represented_file_reactor } from '../workspace/represented_file_reactor.svelte';
import type { StopReactor } from '../core/reactor';
import type { OpStore } from '../core/op_store.svelte';
import { op_toast_reactor } from './op_toast_reactor.svelte';
import type { UiStore } from '../core/ui_store.svelte';
import { menu_key_texts_reactor } from './menu_key_texts_reactor.svelte';
import { window_title_reactor } from './title_reactors.svelte';
import { ui_layout_reactor } from './ui_layout_reactor.svelte';
import {
	fullscreen_reactor,
	menu_command_reactor,
	open_file_reactor,
	prepare_restart_reactor,
	receive_tab_reactor,
	session_granted_reactor,
	target_assigned_reactor
} from './window_event_reactors';
import type { WorkspaceService } from '../workspace/workspace_service';
import type { OpenVaultStore } from '../vault/vault_store.svelte';
import { settings_change_reactor } from '../settings/settings_change_reactor';
import {
	settings_menu_reactor,
	settings_navigate_reactor,
	theme_colors_reactor
} from '../settings/window/settings_window_reactors.svelte';
import type { SettingsService } from '../settings/settings_service';
import type { AppSettingsStore } from '../settings/settings_store.svelte';
import {
	editor_width_reactor,
	glass_blur_reactor,
	system_scheme_reactor,
	theme_apply_reactor,
	typography_apply_reactor
} from '../theme/appearance_reactors.svelte';
import type { ThemeService } from '../theme/theme_service';
import type { LazyEditorPort } from '../editor/editor_port';
import { editor_preload_reactor } from '../editor/editor_preload_reactor.svelte';
import { buffer_switch_reactor, bullet_marker_reactor } from '../editor/editor_reactors.svelte';
import type { EditorService } from '../editor/editor_service';
import type { EditorStore } from '../editor/editor_store.svelte';
import { outline_refresh_reactor } from '../outline/outline_refresh_reactor.svelte';
import type { OutlineService } from '../outline/outline_service';
import type { TabStore } from '../tabs/tab_store.svelte';
import { recent_visit_reactor } from '../recent_files/recent_visit_reactor.svelte';
import type { RecentFilesService } from '../recent_files/recent_files_service';
import type { NotesStore } from '../notes/notes_store.svelte';
import type { OpenDocuments } from '../notes/open_documents';
import { starred_paths_reactor } from '../vault/starred_paths_reactor.svelte';
import type { VaultService } from '../vault/vault_service';
import { watcher_reactor } from '../watcher/watcher_reactor.svelte';
import type { WatcherService } from '../watcher/watcher_service';
import { omnibar_search_reactor } from '../omnibar/omnibar_search_reactor.svelte';
import { recent_commands_reactor } from '../omnibar/recent_commands_reactor.svelte';
import type { SearchService } from '../search/search_service';
import type { SearchStore } from '../search/search_store.svelte';
import { find_state_reactor, in_file_matches_reactor } from '../find_in_file/find_in_file_reactors.svelte';
import type { ConflictToast } from '../documents/conflict_toast';
import { autosave_reactor, conflict_reactor, dirty_sync_reactor } from '../documents/note_reactors.svelte';
import type { NoteService } from '../documents/note_service';
import type { TabService } from '../tabs/tab_service';
import type { SessionService } from '../tabs/session_service';
import { session_persist_reactor } from '../tabs/session_persist_reactor.svelte';
import { bring_active_tab_into_editor } from '../tab_strip/show_tab';

export interface DocumentWindowReactorInput {
	ui_store: UiStore;
	settings_store: AppSettingsStore;
	op_store: OpStore;
	vault_store: OpenVaultStore;
	tab_store: TabStore;
	settings_service: SettingsService;
	theme_service: ThemeService;
	workspace_service: WorkspaceService;
	action_registry: ActionRegistry;
	editor_store: EditorStore;
	editor_service: EditorService;
	editor_port: LazyEditorPort;
	outline_service: OutlineService;
	recent_files_service: RecentFilesService;
	search_service: SearchService;
	search_store: SearchStore;
	note_service: NoteService;
	tab_service: TabService;
	session_service: SessionService;
	conflict_toast: ConflictToast;
	now_ms: () => number;
	notes_store: NotesStore;
	vault_service: VaultService;
	watcher_service: WatcherService;
	documents: OpenDocuments;
}

export interface SettingsWindowReactorInput {
	settings_store: AppSettingsStore;
	op_store: OpStore;
	settings_service: SettingsService;
	theme_service: ThemeService;
	workspace_service: WorkspaceService;
	action_registry: ActionRegistry;
	/** A confirmation or the key recorder is open. */
	is_busy: () => boolean;
}

type Reactor<Input> = (input: Input) => StopReactor;

// Document windows write the first-paint cache that the next window replays; the Settings window
// only shows the theme.
const glass_blur = ({ settings_store }: { settings_store: AppSettingsStore }) =>
	glass_blur_reactor({ settings_store, software_compositing: software_compositing() });
const cached_theme_apply = ({ settings_store }: DocumentWindowReactorInput) =>
	theme_apply_reactor({ settings_store, cache: true, set_shell_theme });
const cached_typography_apply = ({ settings_store }: DocumentWindowReactorInput) =>
	typography_apply_reactor({ settings_store, cache: true });
const uncached_theme_apply = ({ settings_store }: SettingsWindowReactorInput) =>
	theme_apply_reactor({ settings_store, cache: false, set_shell_theme });
const uncached_typography_apply = ({ settings_store }: SettingsWindowReactorInput) =>
	typography_apply_reactor({ settings_store, cache: false });

const log = create_logger('reactor_sets');

// Not awaited: the title is set again on the next change anyway. Outside the desktop shell there
// is no window to title.
function set_window_title(title: string): void {
	if (!detect_platform().is_desktop_shell) return;
	current_window()
		.set_title(title)
		.catch((error: unknown) => log.error('Setting the window title failed', { error }));
}

function set_shell_theme(scheme: 'light' | 'dark' | null): void {
	if (!detect_platform().is_desktop_shell) return;
	current_window()
		.set_theme(scheme)
		.catch((error: unknown) => log.error('Setting the window theme failed', { error }));
}

// The menu shows the keys this page's bindings give its items' actions.
function show_menu_key_texts(texts: Readonly<Record<string, string | null>>): void {
	if (!detect_platform().is_desktop_shell) return;
	set_menu_key_texts(texts).catch((error: unknown) => log.error('Setting the menu key texts failed', { error }));
}
const menu_key_texts = ({ settings_store }: DocumentWindowReactorInput) =>
	menu_key_texts_reactor({ settings_store, show: show_menu_key_texts });

const autosave = ({
	editor_store,
	editor_service,
	tab_store,
	settings_store,
	note_service,
	tab_service
}: DocumentWindowReactorInput) =>
	autosave_reactor({ editor_store, editor_service, tab_store, settings_store, note_service, tab_service });
const dirty_sync = ({ editor_store, tab_store, tab_service }: DocumentWindowReactorInput) =>
	dirty_sync_reactor({ editor_store, tab_store, tab_service });
const conflicts = ({
	editor_store,
	tab_store,
	tab_service,
	note_service,
	conflict_toast
}: DocumentWindowReactorInput) =>
	conflict_reactor({ editor_store, tab_store, tab_service, note_service, conflict_toast });

const session_granted = (input: DocumentWindowReactorInput) =>
	session_granted_reactor({
		workspace_service: input.workspace_service,
		session_service: input.session_service,
		show_active_tab: () => bring_active_tab_into_editor(input)
	});
const session_persist = ({ vault_store, session_service }: DocumentWindowReactorInput) =>
	session_persist_reactor({ vault_store, session_service });
const close_kept_open = ({ ui_store, workspace_service }: DocumentWindowReactorInput) =>
	close_kept_open_reactor({ ui_store, workspace_service });
const represented_file = ({ vault_store, tab_store, workspace_service }: DocumentWindowReactorInput) =>
	represented_file_reactor({ vault_store, tab_store, workspace_service });

const window_title = ({ vault_store, tab_store }: DocumentWindowReactorInput) =>
	window_title_reactor({ vault_store, tab_store, set_window_title });

/** In start order; stopping goes through them in the same order. */
const DOCUMENT_WINDOW_REACTORS: Reactor<DocumentWindowReactorInput>[] = [
	// First, so that `settings.load` can wait for its subscription.
	settings_change_reactor,
	system_scheme_reactor,
	app_close_request,
	close_kept_open,
	editor_width_reactor,
	glass_blur,
	cached_theme_apply,
	cached_typography_apply,
	op_toast_reactor,
	ui_layout_reactor,
	target_assigned_reactor,
	open_file_reactor,
	receive_tab_reactor,
	session_granted,
	prepare_restart_reactor,
	fullscreen_reactor,
	menu_command_reactor,
	menu_key_texts,
	window_title,
	represented_file,
	edit_command_reactor,
	buffer_switch_reactor,
	bullet_marker_reactor,
	outline_refresh_reactor,
	editor_preload_reactor,
	recent_visit_reactor,
	starred_paths_reactor,
	recent_commands_reactor,
	omnibar_search_reactor,
	in_file_matches_reactor,
	find_state_reactor,
	dirty_sync,
	autosave,
	conflicts,
	session_persist,
	// Last: the first vault it watches is the one start-up opened.
	watcher_reactor
];

const SETTINGS_WINDOW_REACTORS: Reactor<SettingsWindowReactorInput>[] = [
	settings_change_reactor,
	system_scheme_reactor,
	uncached_theme_apply,
	uncached_typography_apply,
	glass_blur,
	op_toast_reactor,
	settings_navigate_reactor,
	settings_menu_reactor,
	theme_colors_reactor
];

function start_all<Input>(reactors: Reactor<Input>[], input: Input): StopReactor {
	const stops = reactors.map((start) => start(input));
	return () => {
		for (const stop of stops) stop();
	};
}

export function start_document_window_reactors(input: DocumentWindowReactorInput): StopReactor {
	return start_all(DOCUMENT_WINDOW_REACTORS, input);
}

export function start_settings_window_reactors(input: SettingsWindowReactorInput): StopReactor {
	return start_all(SETTINGS_WINDOW_REACTORS, input);
}
