// What the folder dialogs show, from the UI store's dialog states and the op store.
import type { CreateFolderDialog, DeleteFolderDialog, RenameFolderDialog } from '../../core/ui_dialogs';
import { FOLDER_OPS } from '../folder_service';

export type DeleteFolderDialogStatus = 'idle' | 'fetching_stats' | 'confirming' | 'deleting' | 'error';
export type RenameFolderDialogStatus = 'idle' | 'confirming' | 'renaming' | 'error';

interface OpView {
	get(key: string): { status: 'idle' | 'pending' | 'success' | 'error'; error: string | null };
}

export function create_folder_view(dialog: CreateFolderDialog, ops: OpView) {
	const op = ops.get(FOLDER_OPS.create);
	return { ...dialog, is_creating: op.status === 'pending', error: op.status === 'error' ? op.error : null };
}

/** The deletion's own progress first, then that of the counts, then the stored status. */
export function delete_folder_view(dialog: DeleteFolderDialog, ops: OpView) {
	const deleting = ops.get(FOLDER_OPS.delete);
	const stats = ops.get(FOLDER_OPS.delete_stats);
	let status: DeleteFolderDialogStatus = dialog.status;
	if (deleting.status === 'pending') status = 'deleting';
	else if (deleting.status === 'error') status = 'error';
	else if (stats.status === 'pending') status = 'fetching_stats';
	else if (stats.status === 'error') status = 'error';
	const error = deleting.status === 'error' ? deleting.error : stats.status === 'error' ? stats.error : null;
	return { ...dialog, status, error };
}

export function rename_folder_view(dialog: RenameFolderDialog, ops: OpView) {
	const op = ops.get(FOLDER_OPS.rename);
	let status: RenameFolderDialogStatus = dialog.open ? 'confirming' : 'idle';
	if (op.status === 'pending') status = 'renaming';
	else if (op.status === 'error') status = 'error';
	return { ...dialog, status, error: op.status === 'error' ? op.error : null };
}
