import { error_text } from '$shared/errors';
import { keyed_write_queue } from '$shared/keyed_write_queue';
import { create_logger } from '$shared/logger';
import { detect_platform } from '$shared/platform';
import { ACTION_IDS } from './action_ids';
import type { ActionModuleContext } from './app_types';
import { idle_close_window } from './ui_dialogs';

const log = create_logger('app_actions');

/** The document window's own life: start-up, queued work from other windows, and closing. */
export function register_app_actions({ registry, stores, services, default_mount_config }: ActionModuleContext): void {
	const ui = stores.ui;
	const workspace = services.workspace;
	// Two runs never overlap; a later run takes whatever arrived meanwhile.
	const run_serially = keyed_write_queue();

	const reset_for_root = () => {
		ui.reset_for_new_vault();
	};

	const confirm_close_window = async () => {
		if (!detect_platform().is_desktop_shell || ui.close_window.is_closing) return;
		ui.close_window = { confirm_open: false, is_closing: true };
		const result = await workspace.destroy_window();
		if (result.status === 'failed') {
			ui.close_window = idle_close_window();
			log.error('Closing the window failed', { error: result.error });
		}
	};

	registry.register({
		id: ACTION_IDS.app_open_pending_files,
		label: 'Open Pending Files',
		execute: () =>
			run_serially(ACTION_IDS.app_open_pending_files, async () => {
				// The end of the start-up runs this again once the window has its root.
				if (ui.startup.status === 'loading') return;
				const paths = await workspace.take_pending_files();
				for (const path of paths) await registry.execute(ACTION_IDS.note_open_absolute, path);
			})
	});

	registry.register({
		id: ACTION_IDS.app_adopt_handed_off_tabs,
		label: 'Adopt Handed Off Tabs',
		execute: async () => {
			if (ui.startup.status === 'loading') return;
			await workspace.take_handed_off_tabs();
		}
	});

	registry.register({
		id: ACTION_IDS.app_mounted,
		label: 'App Mounted',
		execute: async () => {
			ui.startup = { status: 'loading', error: null };
			void workspace.show_window();
			try {
				const target = await workspace.get_window_target();
				if (target === null && default_mount_config.reset_app_state) reset_for_root();
				if (ui.startup.status !== 'error') ui.startup = { status: 'idle', error: null };
				await registry.execute(ACTION_IDS.app_open_pending_files);
				await registry.execute(ACTION_IDS.app_adopt_handed_off_tabs);
			} catch (failure) {
				const text = error_text(failure);
				log.error('App mount failed', { error: text });
				ui.startup = { status: 'error', error: text };
			}
		}
	});

	registry.register({
		id: ACTION_IDS.app_close_window,
		label: 'Close Window',
		execute: async () => {
			if (!(stores.settings?.global.confirm_window_close ?? false)) {
				await confirm_close_window();
				return;
			}
			if (ui.close_window.is_closing) return;
			ui.close_window = { confirm_open: true, is_closing: false };
		}
	});

	registry.register({
		id: ACTION_IDS.app_confirm_close_window,
		label: 'Confirm Close Window',
		execute: confirm_close_window
	});

	registry.register({
		id: ACTION_IDS.app_cancel_close_window,
		label: 'Cancel Close Window',
		execute: () => {
			ui.close_window = idle_close_window();
		}
	});
}
