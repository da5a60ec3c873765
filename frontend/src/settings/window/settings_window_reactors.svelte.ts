import { ACTION_IDS } from '../../core/action_ids';
import type { ActionRegistry } from '../../core/action_registry';
import type { StopReactor } from '../../core/reactor';
import type { ColorScheme, Theme } from '../../theme/theme_model';
import type { MenuCommandId, WorkspaceService } from '../../workspace/workspace_service';

export interface SettingsNavigateReactorInput {
	workspace_service: Pick<WorkspaceService, 'subscribe_settings_navigate'>;
	action_registry: ActionRegistry;
}

export function settings_navigate_reactor({
	workspace_service,
	action_registry
}: SettingsNavigateReactorInput): StopReactor {
	return workspace_service.subscribe_settings_navigate(() => {
		void action_registry.execute(ACTION_IDS.settings_window_drain_target);
	});
}

const ZOOM_COMMANDS: Partial<Record<MenuCommandId, string>> = {
	zoom_in: ACTION_IDS.zoom_in,
	zoom_out: ACTION_IDS.zoom_out,
	zoom_reset: ACTION_IDS.zoom_reset
};

export interface SettingsMenuReactorInput {
	workspace_service: Pick<WorkspaceService, 'subscribe_menu_command'>;
	action_registry: ActionRegistry;
	/** A confirmation or the key recorder is open: the zoom keys leave the window alone then. */
	is_busy: () => boolean;
}

/** The back end forwards only Close Tab and the zoom items to the Settings window. */
export function settings_menu_reactor({
	workspace_service,
	action_registry,
	is_busy
}: SettingsMenuReactorInput): StopReactor {
	return workspace_service.subscribe_menu_command((id) => {
		if (id === 'close_tab') {
			void action_registry.execute(ACTION_IDS.settings_window_close);
			return;
		}
		const zoom = ZOOM_COMMANDS[id];
		if (zoom !== undefined && !is_busy()) void action_registry.execute(zoom);
	});
}

export interface ThemeColorsReactorInput {
	settings_store: {
		readonly loaded: boolean;
		readonly active_theme: Theme;
		readonly effective_scheme: ColorScheme;
	};
	action_registry: ActionRegistry;
}

export function theme_colors_reactor({ settings_store, action_registry }: ThemeColorsReactorInput): StopReactor {
	return $effect.root(() => {
		$effect(() => {
			if (!settings_store.loaded) return;
			void action_registry.execute(
				ACTION_IDS.settings_window_resolve_colors,
				settings_store.active_theme,
				settings_store.effective_scheme
			);
		});
	});
}
