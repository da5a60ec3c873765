// The file trees' callbacks as the sidebar runs them: each one an action by id. The menu entries
// of an action the window did not register are left out, and a click that would run one does
// nothing.
import { create_logger } from '$shared/logger';
import { ACTION_IDS, type ActionId } from '../core/action_ids';
import type { ActionRegistry } from '../core/action_registry';
import type { NoteMeta } from '../core/note_records';
import type { TreeCallbacks } from '../file_tree/tree_row_types';

const log = create_logger('workspace_layout');

export function tree_callbacks(registry: Pick<ActionRegistry, 'execute' | 'has'>): TreeCallbacks {
	const run = (id: ActionId, ...args: unknown[]) => {
		if (!registry.has(id)) return;
		registry
			.execute(id, ...args)
			.catch((error: unknown) => log.error('Running a file-tree action failed', { id, error }));
	};
	const optional = <Args extends unknown[]>(id: ActionId, to_args: (...given: Args) => unknown[]) =>
		registry.has(id) ? (...given: Args) => run(id, ...to_args(...given)) : undefined;
	return {
		on_select_item: (path, ordered_paths, shift_key, additive_key) =>
			run(ACTION_IDS.filetree_select_item, { path, ordered_paths, shift_key, additive_key }),
		on_toggle_folder: (path) => run(ACTION_IDS.folder_toggle, path),
		on_select_note: (path) => run(ACTION_IDS.note_open, { note_path: path, cleanup_if_missing: true }),
		on_select_folder: (path) => run(ACTION_IDS.ui_select_folder, path),
		on_request_delete: optional(ACTION_IDS.note_request_delete, (note: NoteMeta) => [note]),
		on_request_rename: optional(ACTION_IDS.note_request_rename, (note: NoteMeta) => [note]),
		on_request_delete_folder: (path) => run(ACTION_IDS.folder_request_delete, path),
		on_request_rename_folder: (path) => run(ACTION_IDS.folder_request_rename, path),
		on_request_create_note: optional(ACTION_IDS.note_create, () => []),
		on_request_create_folder: (path) => run(ACTION_IDS.folder_request_create, path),
		on_scope_to_folder: (path) => run(ACTION_IDS.filetree_scope_to_folder, path),
		on_clear_scope: () => run(ACTION_IDS.filetree_clear_scope),
		on_toggle_star: (paths, all_starred) => run(ACTION_IDS.filetree_toggle_star_selection, { paths, all_starred }),
		on_reveal_path: (path) => run(ACTION_IDS.shell_reveal_path, path),
		on_retry_load: (path) => run(ACTION_IDS.folder_retry_load, path),
		on_load_more: (path) => run(ACTION_IDS.folder_load_more, path),
		on_retry_load_more: (path) => run(ACTION_IDS.folder_load_more, path),
		on_move_items: (items, target_folder, overwrite) =>
			run(ACTION_IDS.filetree_move_items, { items, target_folder, overwrite })
	};
}

/** The Starred view's: no rename, delete or scope; its folders open in its own expanded set. */
export function starred_tree_callbacks(
	registry: Pick<ActionRegistry, 'execute' | 'has'>,
	on_toggle_folder_node: TreeCallbacks['on_toggle_folder_node']
): TreeCallbacks {
	const {
		on_request_delete: _delete,
		on_request_rename: _rename,
		on_request_delete_folder: _delete_folder,
		on_request_rename_folder: _rename_folder,
		on_scope_to_folder: _scope,
		on_clear_scope: _clear,
		...shared
	} = tree_callbacks(registry);
	return { ...shared, on_toggle_folder_node };
}
