import { create_logger } from '$shared/logger';
import { ACTION_IDS, type ActionId } from '../core/action_ids';
import type { ActionRegistry } from '../core/action_registry';
import type { EditorHostCallbacks } from './editor_service';

const log = create_logger('editor_service');

/** What the editors ask for, as the window's actions. */
export function editor_host_callbacks(registry: ActionRegistry): EditorHostCallbacks {
	const run = (id: ActionId, ...args: unknown[]) => {
		registry.execute(id, ...args).catch((error: unknown) => log.error('Editor action failed', { action: id, error }));
	};
	return {
		on_internal_link_click: (raw_path, base_note_path) =>
			run(ACTION_IDS.note_open_wiki_link, { raw_path, base_note_path }),
		on_external_link_click: (url) => run(ACTION_IDS.shell_open_url, url),
		on_image_paste_requested: (note_id, note_path, image) =>
			run(ACTION_IDS.note_request_image_paste, { note_id, note_path, image }),
		on_image_paste_failed: (error) => run(ACTION_IDS.note_report_image_paste_failure, error),
		on_reveal_file: (path) => run(ACTION_IDS.shell_reveal_path, path),
		on_table_widths_reset_requested: (position) => run(ACTION_IDS.editor_reset_table_column_widths, position)
	};
}
