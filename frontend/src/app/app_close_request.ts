import { create_logger } from '$shared/logger';
import { detect_platform } from '$shared/platform';
import { current_window, type CloseRequestedEvent } from '$shared/shell';
import { ACTION_IDS } from '../core/action_ids';
import type { ActionRegistry } from '../core/action_registry';
import { listener_reactor, type StopReactor } from '../core/reactor';

const log = create_logger('app_close_request');

/** Every close request of the window goes through `app.close_window`, which may ask first. */
export function app_close_request({ action_registry }: { action_registry: ActionRegistry }): StopReactor {
	if (!detect_platform().is_desktop_shell) return () => {};
	return listener_reactor<CloseRequestedEvent>(
		(handler) => current_window().on_close_requested(handler),
		(event) => {
			event.prevent_default();
			action_registry.execute(ACTION_IDS.app_close_window).catch((error: unknown) => {
				log.error('Closing the window failed', { error });
			});
		}
	);
}
