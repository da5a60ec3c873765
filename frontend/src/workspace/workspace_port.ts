import { invoke_command } from '$shared/ipc';
import { detect_platform } from '$shared/platform';
import { current_label, current_window, listen } from '$shared/shell';

export type RootKind = 'vault' | 'folder';

export interface LaunchRoot {
	root_id: string;
	root_path: string;
	root_kind: RootKind;
}

export interface OpenedFile extends LaunchRoot {
	note_path: string;
}

/** What the back end assigned to a window when it opened it. */
export type WindowLaunch =
	| { kind: 'new_file' }
	| { kind: 'root'; root: LaunchRoot; awaiting_tabs: boolean }
	| { kind: 'file'; file: OpenedFile };

export type Stop = () => void;

export const WINDOW_EVENTS = {
	target_assigned: 'window_target_assigned',
	open_file: 'window_open_file',
	receive_tab: 'window_receive_tab',
	session_granted: 'window_session_granted',
	prepare_restart: 'window_prepare_restart',
	menu_command: 'menu_command',
	settings_navigate: 'settings_navigate'
} as const;

/** Where the Settings window is to go, and the root of the window that asked. */
export interface SettingsTarget {
	tab: string | null;
	entry_id: string | null;
	vault_id: string | null;
	root_kind: RootKind | null;
}

/**
 * Starts listening at once and returns the end function; a listener whose registration completes
 * after the end is removed as soon as it arrives, and no handler runs after the end. A failure to
 * attach is left to the page's handler of unhandled rejections.
 */
function subscribe<T>(attach: (handler: (payload: T) => void) => Promise<Stop>, handler: (payload: T) => void): Stop {
	let ended = false;
	let detach: Stop | null = null;
	void attach((payload) => {
		if (!ended) handler(payload);
	}).then((attached) => {
		if (ended) attached();
		else detach = attached;
	});
	return () => {
		if (ended) return;
		ended = true;
		detach?.();
		detach = null;
	};
}

export type WindowDirection = 'next' | 'previous';

/** Where a tab dragged out of a window's strip was released. */
export type TabDropTarget =
	| { kind: 'source' }
	| { kind: 'window'; label: string }
	| { kind: 'new_window' }
	/** Over windows the tab cannot join; the reason is for the user. */
	| { kind: 'refused'; reason: string };

// Outside the desktop shell there is nothing to listen to.
const inert: Stop = () => {};

export function create_workspace_port() {
	return {
		show_window: () => invoke_command<null>('show_window'),
		get_window_target: () => invoke_command<WindowLaunch | null>('get_window_target'),
		take_pending_files: () => invoke_command<string[]>('take_pending_files'),
		take_handed_off_tabs: () => invoke_command<string[]>('take_handed_off_tabs'),
		claim_root_window: (root: LaunchRoot) =>
			invoke_command<boolean | null>('claim_root_window', {
				rootId: root.root_id,
				rootPath: root.root_path,
				rootKind: root.root_kind
			}),
		release_root_window: () => invoke_command<null>('release_root_window'),
		/** The window has saved what a restart must keep. */
		report_restart_prepared: () => invoke_command<null>('report_restart_prepared'),
		open_new_window: () => invoke_command<null>('open_new_window'),
		/** Opens the one Settings window, or sends the open one there. */
		open_settings_window: (tab: string | null, entry_id: string | null) =>
			invoke_command<null>('open_settings_window', { tab, entryId: entry_id }),
		take_settings_target: () => invoke_command<SettingsTarget | null>('take_settings_target'),
		focus_adjacent_window: (direction: WindowDirection) => invoke_command<null>('focus_adjacent_window', { direction }),
		/** The file the window shows, or null for none. */
		set_represented_file: (path: string | null) => invoke_command<null>('set_represented_file', { path }),
		open_vault_window: (path: string) => invoke_command<null>('open_vault_window', { path }),
		/** Each path goes to the window that holds its root, or to a new one; the first failure ends it. */
		open_paths_in_windows: (paths: string[]) => invoke_command<null>('open_paths_in_windows', { paths }),
		resolve_tab_drop_target: (x: number, y: number) =>
			invoke_command<TabDropTarget>('resolve_tab_drop_target', { x, y }),
		/** The tab travels as its JSON text. */
		move_tab_to_window: (label: string, tab: string) => invoke_command<null>('move_tab_to_window', { label, tab }),
		detach_tab_to_new_window: (root: LaunchRoot, tab: string, point: { x: number; y: number } | null) =>
			invoke_command<string>('detach_tab_to_new_window', { root, tab, x: point?.x ?? null, y: point?.y ?? null }),
		/** A missing file fails with a text that begins "not_found:". */
		open_file_path: (path: string) => invoke_command<OpenedFile>('open_file_path', { path }),
		window_label: (): string => current_label(),
		/** Destroys the page's own window without raising another close request. */
		destroy_window: () => current_window().destroy(),
		/** Tells the shell the window stays open after a close request, which ends a quit. */
		keep_window_open: () => current_window().keep_open(),
		subscribe_event<T>(event: string, handler: (payload: T) => void): Stop {
			if (!detect_platform().is_desktop_shell) return inert;
			return subscribe<T>((deliver) => listen<T>(event, (message) => deliver(message.payload)), handler);
		},
		/** Reports the window's full-screen state at once and after every resize. */
		subscribe_fullscreen(handler: (fullscreen: boolean) => void): Stop {
			if (!detect_platform().is_desktop_shell) return inert;
			const window = current_window();
			return subscribe<boolean>((deliver) => {
				const query = () => void window.is_fullscreen().then(deliver);
				const attached = window.on_resized(query);
				query();
				return attached;
			}, handler);
		}
	};
}

export type WorkspacePort = ReturnType<typeof create_workspace_port>;
