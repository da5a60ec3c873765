import { fireEvent, render, screen, waitFor, within } from '@testing-library/svelte';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { install_match_media } from '../../testing/dom';
import { OpStore } from '../../core/op_store.svelte';
import { closed_delete_folder_dialog, closed_rename_folder_dialog } from '../../core/ui_dialogs';
import CreateFolderDialog from './create_folder_dialog.svelte';
import DeleteFolderDialog from './delete_folder_dialog.svelte';
import MoveConflictDialog from './move_conflict_dialog.svelte';
import RenameFolderDialog from './rename_folder_dialog.svelte';
import {
	delete_folder_view,
	rename_folder_view,
	type DeleteFolderDialogStatus,
	type RenameFolderDialogStatus
} from './folder_dialog_props';

beforeEach(() => install_match_media());

describe('CreateFolderDialog', () => {
	function create(overrides: Record<string, unknown> = {}) {
		const props = {
			open: true,
			parent_path: 'notes/2024',
			folder_name: 'Journal',
			is_creating: false,
			error: null,
			on_folder_name_change: vi.fn(),
			on_confirm: vi.fn(),
			on_cancel: vi.fn(),
			...overrides
		};
		render(CreateFolderDialog, { props });
		return props;
	}

	it.each([
		['notes/2024', 'Create in ./notes/2024'],
		['', 'Create in ./']
	])('says where the folder goes for %j', async (parent_path, text) => {
		create({ parent_path });
		expect(await screen.findByText(text)).toBeInTheDocument();
	});

	it('focuses and selects the name, and saves on Enter', async () => {
		const props = create();
		const input = await screen.findByPlaceholderText('Folder name');
		await waitFor(() => expect(input).toHaveFocus());
		expect((input as HTMLInputElement).selectionEnd).toBe('Journal'.length);
		await fireEvent.input(input, { target: { value: 'Journal 2' } });
		expect(props.on_folder_name_change).toHaveBeenCalledWith('Journal 2');
		await fireEvent.keyDown(input, { key: 'Enter' });
		expect(props.on_confirm).toHaveBeenCalledTimes(1);
	});

	it.each(['   ', '.', '..', 'a/b'])('refuses the name %j', async (folder_name) => {
		const props = create({ folder_name });
		const input = await screen.findByPlaceholderText('Folder name');
		await fireEvent.keyDown(input, { key: 'Enter' });
		expect(props.on_confirm).not.toHaveBeenCalled();
		expect(screen.getByRole('button', { name: 'Save' })).toBeDisabled();
	});

	it('shows the failure under the field and the progress on the button', async () => {
		create({ is_creating: true, error: 'invalid folder name' });
		expect(await screen.findByText('invalid folder name')).toHaveClass('text-destructive');
		expect(screen.getByRole('button', { name: 'Creating...' })).toBeDisabled();
		expect(screen.getByRole('button', { name: 'Cancel' })).toBeDisabled();
	});
});

describe('DeleteFolderDialog', () => {
	function remove(overrides: Record<string, unknown> = {}) {
		const props = {
			open: true,
			folder_path: 'docs/old',
			affected_note_count: 1,
			affected_folder_count: 3,
			status: 'confirming' as DeleteFolderDialogStatus,
			error: null,
			on_confirm: vi.fn(),
			on_cancel: vi.fn(),
			on_retry: vi.fn(),
			...overrides
		};
		render(DeleteFolderDialog, { props });
		return props;
	}

	it('lists what goes, in the singular for one and the plural otherwise', async () => {
		remove();
		const dialog = await screen.findByRole('dialog', { name: 'Delete Folder' });
		expect(dialog).toHaveTextContent('Are you sure you want to delete the folder old?');
		expect(
			within(dialog)
				.getAllByRole('listitem')
				.map((item) => item.textContent)
		).toEqual(['1 document', '3 subfolders']);
		expect(dialog).toHaveTextContent('This action cannot be undone.');
	});

	it('shows no list for an empty folder', async () => {
		remove({ affected_note_count: 0, affected_folder_count: 0 });
		const dialog = await screen.findByRole('dialog');
		expect(within(dialog).queryByRole('list')).toBeNull();
		expect(dialog).toHaveTextContent('This action cannot be undone.');
	});

	it('stays open on Escape while the counts are fetched', async () => {
		const props = remove({ status: 'fetching_stats' });
		const dialog = await screen.findByRole('dialog');
		expect(dialog).toHaveTextContent('Checking contents of old...');
		expect(within(dialog).getByRole('button', { name: 'Loading...' })).toBeDisabled();
		await fireEvent.keyDown(dialog, { key: 'Escape' });
		expect(props.on_cancel).not.toHaveBeenCalled();
	});

	it('offers a retry after a failure', async () => {
		const props = remove({ status: 'error', error: 'Permission denied (os error 13)' });
		const dialog = await screen.findByRole('dialog', { name: 'Delete Failed' });
		expect(dialog).toHaveTextContent('Permission denied (os error 13)');
		await fireEvent.click(within(dialog).getByRole('button', { name: 'Retry' }));
		expect(props.on_retry).toHaveBeenCalledTimes(1);
		await fireEvent.keyDown(dialog, { key: 'Escape' });
		expect(props.on_cancel).toHaveBeenCalledTimes(1);
	});

	it('takes its status from the operations', () => {
		const ops = new OpStore();
		const dialog = { ...closed_delete_folder_dialog(), open: true, folder_path: 'x', status: 'confirming' as const };
		expect(delete_folder_view(dialog, ops).status).toBe('confirming');
		ops.start('folder.delete_stats', 1);
		expect(delete_folder_view(dialog, ops).status).toBe('fetching_stats');
		ops.fail('folder.delete_stats', 'denied');
		expect(delete_folder_view(dialog, ops)).toMatchObject({ status: 'error', error: 'denied' });
		ops.start('folder.delete', 2);
		expect(delete_folder_view(dialog, ops)).toMatchObject({ status: 'deleting', error: 'denied' });
		ops.fail('folder.delete', 'busy');
		expect(delete_folder_view(dialog, ops)).toMatchObject({ status: 'error', error: 'busy' });
	});
});

describe('RenameFolderDialog', () => {
	function rename(overrides: Record<string, unknown> = {}) {
		const props = {
			open: true,
			folder_path: 'docs/old',
			new_name: 'old',
			status: 'confirming' as RenameFolderDialogStatus,
			error: null,
			on_update_name: vi.fn(),
			on_confirm: vi.fn(),
			on_cancel: vi.fn(),
			on_retry: vi.fn(),
			...overrides
		};
		render(RenameFolderDialog, { props });
		return props;
	}

	it('shows the location and keeps Rename disabled until the name differs', async () => {
		const props = rename();
		const dialog = await screen.findByRole('dialog', { name: 'Rename Folder' });
		expect(dialog).toHaveTextContent('Location: docs/');
		const input = within(dialog).getByPlaceholderText('folder-name');
		await waitFor(() => expect(input).toHaveFocus());
		expect(within(dialog).getByRole('button', { name: 'Rename' })).toBeDisabled();
		await fireEvent.keyDown(input, { key: 'Enter' });
		expect(props.on_confirm).not.toHaveBeenCalled();
	});

	it('renames on Enter with a new name and shows no location for a top-level folder', async () => {
		const props = rename({ folder_path: 'old', new_name: 'new' });
		const dialog = await screen.findByRole('dialog');
		expect(dialog).not.toHaveTextContent('Location:');
		await fireEvent.keyDown(within(dialog).getByPlaceholderText('folder-name'), { key: 'Enter' });
		expect(props.on_confirm).toHaveBeenCalledTimes(1);
	});

	it('shows a failure with a retry and no field', async () => {
		const props = rename({ status: 'error', error: 'File exists (os error 17)', new_name: 'taken' });
		const dialog = await screen.findByRole('dialog', { name: 'Rename Failed' });
		expect(within(dialog).queryByPlaceholderText('folder-name')).toBeNull();
		await fireEvent.click(within(dialog).getByRole('button', { name: 'Retry' }));
		expect(props.on_retry).toHaveBeenCalledTimes(1);
	});

	it('takes its status from the operation', () => {
		const ops = new OpStore();
		expect(rename_folder_view(closed_rename_folder_dialog(), ops).status).toBe('idle');
		const dialog = { open: true, folder_path: 'a', new_name: 'b' };
		expect(rename_folder_view(dialog, ops).status).toBe('confirming');
		ops.start('folder.rename', 1);
		expect(rename_folder_view(dialog, ops).status).toBe('renaming');
		ops.fail('folder.rename', 'File exists (os error 17)');
		expect(rename_folder_view(dialog, ops)).toMatchObject({ status: 'error', error: 'File exists (os error 17)' });
	});
});

describe('MoveConflictDialog', () => {
	it('lists the conflicts and runs its three choices', async () => {
		const props = {
			open: true,
			target_folder: '',
			conflicts: [{ path: 'x/a.md', new_path: 'a.md', error: 'target already exists' }],
			on_cancel: vi.fn(),
			on_skip: vi.fn(),
			on_overwrite: vi.fn()
		};
		render(MoveConflictDialog, { props });
		const dialog = await screen.findByRole('dialog', { name: 'Move Conflicts Detected' });
		expect(dialog).toHaveTextContent('1 item(s) already exist in vault root.');
		expect(dialog).toHaveTextContent('x/a.md -> a.md');
		expect(
			within(dialog)
				.getAllByRole('button')
				.map((button) => button.textContent?.trim())
		).toEqual(['Cancel', 'Skip Conflicts', 'Overwrite All', 'Close']);
		await fireEvent.click(within(dialog).getByRole('button', { name: 'Skip Conflicts' }));
		await fireEvent.click(within(dialog).getByRole('button', { name: 'Overwrite All' }));
		await fireEvent.keyDown(dialog, { key: 'Escape' });
		expect([props.on_skip, props.on_overwrite, props.on_cancel].map((spy) => spy.mock.calls.length)).toEqual([1, 1, 1]);
	});
});
