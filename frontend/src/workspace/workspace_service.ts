import { error_text } from '$shared/errors';
import { create_logger } from '$shared/logger';
import {
	WINDOW_EVENTS,
	type LaunchRoot,
	type OpenedFile,
	type SettingsTarget,
	type Stop,
	type TabDropTarget,
	type WindowDirection,
	type WindowLaunch,
	type WorkspacePort
} from './workspace_port';

const log = create_logger('workspace_service');

/** A tab moved here from another window. */
export interface HandedOffTab {
	entry: unknown;
	is_active: boolean;
}

export type DestroyWindowResult = { status: 'closed' } | { status: 'failed'; error: string };
export type FocusWindowResult = { status: 'focused' } | { status: 'failed'; error: string };
export type MoveTabResult = { status: 'moved' } | { status: 'failed'; error: string };
export type OpenWindowResult = { status: 'opened' } | { status: 'failed'; error: string };
/** The error keeps the command wrapper's prefix; callers strip it to match "not_found:". */
export type ResolveFileResult = { status: 'resolved'; file: OpenedFile } | { status: 'failed'; error: string };

export const MENU_COMMAND_IDS = [
	'new_file',
	'open_file',
	'new_window',
	'close_tab',
	'print',
	'export_pdf',
	'reveal_in_finder',
	'zoom_in',
	'zoom_out',
	'zoom_reset'
] as const;
export type MenuCommandId = (typeof MENU_COMMAND_IDS)[number];

function is_menu_command_id(value: unknown): value is MenuCommandId {
	return typeof value === 'string' && (MENU_COMMAND_IDS as readonly string[]).includes(value);
}

/** The window machinery of the back end, for this page's window. Never throws into its callers. */
export class WorkspaceService {
	readonly #port: WorkspacePort;

	constructor(port: WorkspacePort) {
		this.#port = port;
	}

	async show_window(): Promise<void> {
		try {
			await this.#port.show_window();
		} catch (error) {
			log.error('Showing the window failed', { error });
		}
	}

	async get_window_target(): Promise<WindowLaunch | null> {
		try {
			return (await this.#port.get_window_target()) ?? null;
		} catch (error) {
			log.error('Reading window target failed', { error });
			return null;
		}
	}

	/** Finds the root a file belongs to, without opening it in any window. */
	async resolve_file(path: string): Promise<ResolveFileResult> {
		try {
			return { status: 'resolved', file: await this.#port.open_file_path(path) };
		} catch (error) {
			log.error('Resolving file failed', { error });
			return { status: 'failed', error: error_text(error) };
		}
	}

	async take_pending_files(): Promise<string[]> {
		try {
			return (await this.#port.take_pending_files()) ?? [];
		} catch (error) {
			log.error('Reading the pending files failed', { error });
			return [];
		}
	}

	/**
	 * The back end empties its queue as it answers, so each payload is read on its own: one that
	 * does not parse is skipped with a warning and the others still arrive.
	 */
	async take_handed_off_tabs(): Promise<HandedOffTab[]> {
		let payloads: string[];
		try {
			payloads = (await this.#port.take_handed_off_tabs()) ?? [];
		} catch (error) {
			log.error('Reading the handed-off tabs failed', { error });
			return [];
		}
		const tabs: HandedOffTab[] = [];
		for (const payload of payloads) {
			try {
				tabs.push(JSON.parse(payload) as HandedOffTab);
			} catch (error) {
				log.warn('Skipping a handed-off tab that cannot be read', { error });
			}
		}
		return tabs;
	}

	/** True when this window now holds the root's session; a failed claim counts as held. */
	async claim_root_window(root: LaunchRoot): Promise<boolean> {
		try {
			return (await this.#port.claim_root_window(root)) !== false;
		} catch (error) {
			log.error('Claiming the root session failed', { root_id: root.root_id, error });
			return true;
		}
	}

	async release_root_window(): Promise<void> {
		try {
			await this.#port.release_root_window();
		} catch (error) {
			log.error('Releasing the root failed', { error });
		}
	}

	async open_new_window(): Promise<OpenWindowResult> {
		try {
			await this.#port.open_new_window();
			return { status: 'opened' };
		} catch (error) {
			log.error('Opening a new window failed', { error });
			return { status: 'failed', error: error_text(error) };
		}
	}

	async open_settings_window(tab: string | null, entry_id: string | null): Promise<OpenWindowResult> {
		try {
			await this.#port.open_settings_window(tab, entry_id);
			return { status: 'opened' };
		} catch (error) {
			log.error('Opening the Settings window failed', { error });
			return { status: 'failed', error: error_text(error) };
		}
	}

	/** Each target is handed out once; a failed read counts as none. */
	async take_settings_target(): Promise<SettingsTarget | null> {
		try {
			return (await this.#port.take_settings_target()) ?? null;
		} catch (error) {
			log.error('Reading the Settings target failed', { error });
			return null;
		}
	}

	subscribe_settings_navigate(callback: () => void): Stop {
		return this.#port.subscribe_event(WINDOW_EVENTS.settings_navigate, () => callback());
	}

	async focus_adjacent_window(direction: WindowDirection): Promise<FocusWindowResult> {
		try {
			await this.#port.focus_adjacent_window(direction);
			return { status: 'focused' };
		} catch (error) {
			log.error('Focusing the adjacent window failed', { direction, error });
			return { status: 'failed', error: error_text(error) };
		}
	}

	async set_represented_file(path: string | null): Promise<void> {
		try {
			await this.#port.set_represented_file(path);
		} catch (error) {
			log.error('Setting the represented file failed', { error });
		}
	}

	/** A failure leaves a running quit waiting; it is only logged. */
	async keep_window_open(): Promise<void> {
		try {
			await this.#port.keep_window_open();
		} catch (error) {
			log.error('Keeping the window open failed', { error });
		}
	}

	/** Focuses the window that shows the vault folder, or opens one for it. */
	async open_vault_window(path: string): Promise<OpenWindowResult> {
		try {
			await this.#port.open_vault_window(path);
			return { status: 'opened' };
		} catch (error) {
			log.error('Opening a vault window failed', { path, error });
			return { status: 'failed', error: error_text(error) };
		}
	}

	/** Hands files to the windows that hold their roots, opening a window where none does. */
	async open_paths(paths: string[]): Promise<OpenWindowResult> {
		if (paths.length === 0) return { status: 'opened' };
		try {
			await this.#port.open_paths_in_windows(paths);
			return { status: 'opened' };
		} catch (error) {
			log.error('Opening paths failed', { error });
			return { status: 'failed', error: error_text(error) };
		}
	}

	/** Where a released tab goes; over this window, or when that cannot be told, nowhere. */
	async resolve_tab_drop_target(x: number, y: number): Promise<TabDropTarget> {
		try {
			const target = await this.#port.resolve_tab_drop_target(x, y);
			return target ?? { kind: 'source' };
		} catch (error) {
			log.error('Resolving the tab drop target failed', { error });
			return { kind: 'source' };
		}
	}

	async move_tab_to_window(label: string, tab: HandedOffTab): Promise<MoveTabResult> {
		try {
			await this.#port.move_tab_to_window(label, JSON.stringify(tab));
			return { status: 'moved' };
		} catch (error) {
			log.error('Moving the tab failed', { label, error });
			return { status: 'failed', error: error_text(error) };
		}
	}

	async detach_tab_to_new_window(
		root: LaunchRoot,
		tab: HandedOffTab,
		point: { x: number; y: number } | null
	): Promise<OpenWindowResult> {
		try {
			await this.#port.detach_tab_to_new_window(root, JSON.stringify(tab), point);
			return { status: 'opened' };
		} catch (error) {
			log.error('Detaching the tab failed', { error });
			return { status: 'failed', error: error_text(error) };
		}
	}

	window_label(): string {
		return this.#port.window_label();
	}

	/** The caller reports a failure: it decides whether the window stays usable. */
	async destroy_window(): Promise<DestroyWindowResult> {
		try {
			await this.#port.destroy_window();
			return { status: 'closed' };
		} catch (error) {
			return { status: 'failed', error: error_text(error) };
		}
	}

	subscribe_target_assigned(callback: () => void): Stop {
		return this.#port.subscribe_event(WINDOW_EVENTS.target_assigned, () => callback());
	}

	subscribe_open_file(callback: () => void): Stop {
		return this.#port.subscribe_event(WINDOW_EVENTS.open_file, () => callback());
	}

	subscribe_receive_tab(callback: () => void): Stop {
		return this.#port.subscribe_event(WINDOW_EVENTS.receive_tab, () => callback());
	}

	subscribe_session_granted(callback: () => void): Stop {
		return this.#port.subscribe_event(WINDOW_EVENTS.session_granted, () => callback());
	}

	subscribe_prepare_restart(callback: () => void): Stop {
		return this.#port.subscribe_event(WINDOW_EVENTS.prepare_restart, () => callback());
	}

	/** The restart waits for this answer; a failure is logged and the restart goes on without it. */
	async report_restart_prepared(): Promise<void> {
		try {
			await this.#port.report_restart_prepared();
		} catch (error) {
			log.error('Reporting the saved state before the restart failed', { error });
		}
	}

	subscribe_menu_command(callback: (id: MenuCommandId) => void): Stop {
		return this.#port.subscribe_event<unknown>(WINDOW_EVENTS.menu_command, (payload) => {
			if (is_menu_command_id(payload)) callback(payload);
		});
	}

	subscribe_fullscreen(callback: (fullscreen: boolean) => void): Stop {
		return this.#port.subscribe_fullscreen(callback);
	}
}
