import { ACTION_IDS, type ActionId } from '../core/action_ids';
import type { ActionRegistry } from '../core/action_registry';
import type { StopReactor } from '../core/reactor';
import type { MenuCommandId, WorkspaceService } from '../workspace/workspace_service';

// The actions these reactors start report their own failures; nothing is awaited here.

interface EventReactorInput {
	workspace_service: WorkspaceService;
	action_registry: ActionRegistry;
}

/** A new launch target runs the whole mount sequence again. */
export function target_assigned_reactor({ workspace_service, action_registry }: EventReactorInput): StopReactor {
	return workspace_service.subscribe_target_assigned(() => {
		void action_registry.execute(ACTION_IDS.app_mounted);
	});
}

export function open_file_reactor({ workspace_service, action_registry }: EventReactorInput): StopReactor {
	return workspace_service.subscribe_open_file(() => {
		void action_registry.execute(ACTION_IDS.app_open_pending_files);
	});
}

export function receive_tab_reactor({ workspace_service, action_registry }: EventReactorInput): StopReactor {
	return workspace_service.subscribe_receive_tab(() => {
		void action_registry.execute(ACTION_IDS.app_adopt_handed_off_tabs);
	});
}

/**
 * A granted session brings along the unsaved tabs of the window that held it; one of them is
 * shown when the window showed no tab.
 */
export function session_granted_reactor({
	workspace_service,
	session_service,
	show_active_tab
}: {
	workspace_service: WorkspaceService;
	session_service: { inherit_session(): Promise<boolean> };
	show_active_tab: () => Promise<void>;
}): StopReactor {
	return workspace_service.subscribe_session_granted(() => {
		void session_service.inherit_session().then((adopted) => (adopted ? show_active_tab() : undefined));
	});
}

/** Before the program restarts, the window saves its session and then answers. */
export function prepare_restart_reactor({
	workspace_service,
	session_service
}: {
	workspace_service: WorkspaceService;
	session_service: { save_latest_session(): Promise<void> };
}): StopReactor {
	return workspace_service.subscribe_prepare_restart(() => {
		void session_service.save_latest_session().then(() => workspace_service.report_restart_prepared());
	});
}

export const MENU_COMMAND_ACTIONS: Readonly<Record<MenuCommandId, ActionId>> = {
	new_file: ACTION_IDS.app_new_file,
	open_file: ACTION_IDS.note_open_external,
	new_window: ACTION_IDS.window_new,
	close_tab: ACTION_IDS.tab_close,
	print: ACTION_IDS.note_print,
	export_pdf: ACTION_IDS.note_export_pdf,
	reveal_in_finder: ACTION_IDS.tab_reveal_in_file_manager,
	zoom_in: ACTION_IDS.zoom_in,
	zoom_out: ACTION_IDS.zoom_out,
	zoom_reset: ACTION_IDS.zoom_reset
};

export function menu_command_reactor({ workspace_service, action_registry }: EventReactorInput): StopReactor {
	return workspace_service.subscribe_menu_command((id) => {
		void action_registry.execute(MENU_COMMAND_ACTIONS[id]);
	});
}

/** Keeps the UI store's full-screen flag on the window's state, also through the system's transition. */
export function fullscreen_reactor({ workspace_service, action_registry }: EventReactorInput): StopReactor {
	return workspace_service.subscribe_fullscreen((fullscreen) => {
		void action_registry.execute(ACTION_IDS.ui_set_window_fullscreen, fullscreen);
	});
}
