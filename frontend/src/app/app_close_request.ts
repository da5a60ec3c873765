import { create_logger } from '$shared/logger';
import { detect_platform } from '$shared/platform';
import { current_window } from '$shared/shell';
import { ACTION_IDS } from '../core/action_ids';
import type { ActionRegistry } from '../core/action_registry';
import type { StopReactor } from '../core/reactor';

const log = create_logger('app_close_request');

/** Every close request of the window goes through `app.close_window`, which may ask first. */
export function app_close_request({ action_registry }: { action_registry: ActionRegistry }): StopReactor {
	if (!detect_platform().is_desktop_shell) return () => {};
	let stopped = false;
	let unlisten: (() => void) | null = null;
	void current_window()
		.on_close_requested((event) => {
			if (stopped) return;
			event.prevent_default();
			action_registry.execute(ACTION_IDS.app_close_window).catch((error: unknown) => {
				log.error('Closing the window failed', { error });
			});
		})
		.then((attached) => {
			if (stopped) attached();
			else unlisten = attached;
		});
	return () => {
		if (stopped) return;
		stopped = true;
		unlisten?.();
		unlisten = null;
	};
}
