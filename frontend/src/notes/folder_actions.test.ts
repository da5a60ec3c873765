import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ACTION_IDS } from '../core/action_ids';
import { deferred } from '../testing/deferred';
import { folder_window, type FolderWindow } from '../testing/folder_window_fixture';
import type { FolderContents } from './notes_types';

const toasts = vi.hoisted(() => ({ success: vi.fn(), error: vi.fn() }));
vi.mock('svelte-sonner', () => ({ toast: toasts }));

const A = ACTION_IDS;
const paths = (entries: readonly { path: string }[]) => entries.map((entry) => entry.path);
const many = (folder: string, count: number) =>
	Array.from({ length: count }, (_, index) => `${folder}/n${String(index).padStart(3, '0')}.md`);

/** A window whose tree shows the vault root, as after opening the vault. */
async function opened(paths_in_vault: string[], options?: Parameters<typeof folder_window>[1]): Promise<FolderWindow> {
	const window = folder_window(paths_in_vault, options);
	await window.run(A.folder_refresh_tree);
	return window;
}

describe('folder and file-tree actions', () => {
	beforeEach(() => {
		vi.spyOn(console, 'error').mockImplementation(() => {});
		vi.spyOn(console, 'warn').mockImplementation(() => {});
		toasts.error.mockClear();
	});
	afterEach(() => vi.restoreAllMocks());

	it('registers the 29 actions in their order, with their labels', async () => {
		const window = folder_window();
		const registered = window.registry.get_all();
		expect(registered).toHaveLength(29);
		expect(registered.slice(0, 5).map((action) => action.id)).toEqual([
			'folder.request_create',
			'folder.update_create_name',
			'folder.confirm_create',
			'folder.cancel_create',
			'filetree.select_item'
		]);
		expect(registered.at(-1)).toMatchObject({ id: 'filetree.toggle_star_selection', label: 'Toggle Star (Selection)' });
	});

	describe('expanding and paging', () => {
		it('pages a folder of 450 children by 200 and ignores a load-more past the end', async () => {
			const window = await opened(many('big', 450));
			await window.run(A.folder_toggle, 'big');
			expect(window.ui.filetree.pagination.get('big')).toEqual({
				loaded_count: 200,
				total_count: 450,
				load_state: 'idle',
				error_message: null
			});
			await window.run(A.folder_load_more, 'big');
			await window.run(A.folder_load_more, 'big');
			expect(window.ui.filetree.pagination.get('big')?.loaded_count).toBe(450);
			expect(window.notes_store.notes).toHaveLength(450);
			await window.run(A.folder_load_more, 'big');
			expect(window.port.list_folder_contents.mock.calls.map((call) => call.slice(1, 3))).toEqual([
				['', 0],
				['big', 0],
				['big', 200],
				['big', 400]
			]);
		});

		it('keeps the counts after a failed page, and retries the same offset', async () => {
			const window = await opened(many('big', 250));
			await window.run(A.folder_toggle, 'big');
			window.port.list_folder_contents.mockRejectedValueOnce(new Error('busy'));
			await window.run(A.folder_load_more, 'big');
			expect(window.ui.filetree.pagination.get('big')).toEqual({
				loaded_count: 200,
				total_count: 250,
				load_state: 'error',
				error_message: 'busy'
			});
			await window.run(A.folder_load_more, 'big');
			expect(window.port.list_folder_contents).toHaveBeenLastCalledWith('v1', 'big', 200, 200);
			expect(window.ui.filetree.pagination.get('big')?.load_state).toBe('idle');
		});

		it('sends one load-more per folder at a time', async () => {
			const window = await opened(many('big', 450));
			await window.run(A.folder_toggle, 'big');
			const page = deferred<FolderContents>();
			window.port.list_folder_contents.mockReturnValueOnce(page.promise);
			const first = window.run(A.folder_load_more, 'big');
			await window.run(A.folder_load_more, 'big');
			page.resolve({ notes: [], subfolders: [], total_count: 450, has_more: true });
			await first;
			expect(window.port.list_folder_contents).toHaveBeenCalledTimes(3);
		});

		it('collapses without loading, shows a failed folder’s error, and loads it again on retry', async () => {
			const window = await opened(['gone/', 'ok/a.md']);
			window.fake_vault.remove('gone');
			await window.run(A.folder_toggle, 'gone');
			expect(window.ui.filetree.load_states.get('gone')).toBe('error');
			expect(window.ui.filetree.error_messages.get('gone')).toContain('not a directory');
			window.fake_vault.add('gone/x.md');
			await window.run(A.folder_retry_load, 'gone');
			expect(window.ui.filetree.load_states.get('gone')).toBe('loaded');
			await window.run(A.folder_toggle, 'gone');
			expect(window.ui.filetree.expanded_paths.has('gone')).toBe(false);
			await window.run(A.folder_collapse_all);
			expect(window.ui.filetree.expanded_paths.size).toBe(0);
		});

		it('does not leave a spinner behind when the answer was dropped', async () => {
			const window = await opened(['a/x.md']);
			const page = deferred<FolderContents>();
			window.port.list_folder_contents.mockReturnValueOnce(page.promise);
			const toggle = window.run(A.folder_toggle, 'a');
			window.vault_store.bump_generation();
			page.resolve({ notes: [], subfolders: [], total_count: 0, has_more: false });
			await toggle;
			expect(window.ui.filetree.load_states.has('a')).toBe(false);
		});
	});

	describe('refresh', () => {
		it('keeps expanded folders, reloads what was loaded and forgets folders that are gone', async () => {
			const window = await opened(['keep/a.md', 'gone/b.md']);
			await window.run(A.folder_toggle, 'keep');
			await window.run(A.folder_toggle, 'gone');
			window.fake_vault.remove('gone');
			window.fake_vault.add('keep/new.md');
			await window.run(A.folder_refresh_tree);
			expect(paths(window.notes_store.notes)).toEqual(['keep/a.md', 'keep/new.md']);
			expect([...window.ui.filetree.expanded_paths]).toEqual(['keep']);
			expect([...window.ui.filetree.load_states.keys()].sort()).toEqual(['', 'keep']);
		});

		it('reads an expanded folder that a rename left unloaded', async () => {
			const window = await opened(['docs/old/a.md']);
			await window.run(A.folder_toggle, 'docs');
			await window.run(A.folder_toggle, 'docs/old');
			await window.run(A.folder_request_rename, 'docs/old');
			await window.run(A.folder_update_rename_name, 'new');
			await window.run(A.folder_confirm_rename);
			window.fake_vault.add('docs/new/b.md');
			await window.run(A.folder_refresh_tree);
			expect(paths(window.notes_store.notes)).toEqual(['docs/new/a.md', 'docs/new/b.md']);
			expect(window.ui.filetree.load_states.get('docs/new')).toBe('loaded');
		});

		it('shows the old tree until every page has arrived', async () => {
			const window = await opened(['keep/a.md', 'top.md']);
			await window.run(A.folder_toggle, 'keep');
			const page = deferred<FolderContents>();
			const real = window.port.list_folder_contents.getMockImplementation()!;
			window.port.list_folder_contents.mockImplementationOnce(real).mockReturnValueOnce(page.promise);
			const refresh = window.run(A.folder_refresh_tree);
			await new Promise((resolve) => setTimeout(resolve, 0));
			expect(paths(window.notes_store.notes)).toEqual(['keep/a.md', 'top.md']);
			page.resolve(await real('v1', 'keep', 0, 200));
			await refresh;
			expect(paths(window.notes_store.notes)).toEqual(['keep/a.md', 'top.md']);
		});

		it('drops its pages when a newer refresh began', async () => {
			const window = await opened(['a.md']);
			const page = deferred<FolderContents>();
			window.port.list_folder_contents.mockReturnValueOnce(page.promise);
			const first = window.run(A.folder_refresh_tree);
			window.fake_vault.add('b.md');
			await window.run(A.folder_refresh_tree);
			page.resolve({ notes: [], subfolders: [], total_count: 0, has_more: false });
			await first;
			expect(paths(window.notes_store.notes)).toEqual(['a.md', 'b.md']);
		});
	});

	describe('create flow', () => {
		it('creates a trimmed folder at the root, keeps it visible and reads the root again', async () => {
			const window = await opened(['a.md']);
			await window.run(A.folder_request_create, '');
			await window.run(A.folder_update_create_name, '  Journal ');
			await window.run(A.folder_confirm_create);
			expect(window.port.create_folder).toHaveBeenCalledWith('v1', '', 'Journal');
			expect(window.notes_store.folders).toContainEqual({ path: 'Journal', markdown_subtree: 'empty' });
			expect([...window.ui.filetree.always_visible_paths]).toEqual(['Journal']);
			expect(window.ui.filetree.load_states.get('')).toBe('loaded');
			expect(window.port.list_folder_contents.mock.calls.map((call) => call[1])).toEqual(['', '']);
			expect(window.ui.create_folder_dialog).toEqual({ open: false, parent_path: '', folder_name: '' });
		});

		it('keeps an expanded parent loaded and expanded, with what was open below it, through later refreshes', async () => {
			const window = await opened(['docs/a.md', 'docs/sub/b.md']);
			await window.run(A.folder_toggle, 'docs');
			await window.run(A.folder_toggle, 'docs/sub');
			await window.run(A.folder_request_create, 'docs');
			await window.run(A.folder_update_create_name, 'Journal');
			await window.run(A.folder_confirm_create);
			expect(window.ui.filetree.load_states.get('docs')).toBe('loaded');
			window.fake_vault.add('docs/c.md');
			await window.run(A.folder_refresh_tree);
			expect([...window.ui.filetree.expanded_paths].sort()).toEqual(['docs', 'docs/sub']);
			expect(paths(window.notes_store.notes)).toEqual(['docs/a.md', 'docs/c.md', 'docs/sub/b.md']);
			expect(paths(window.notes_store.folders)).toContain('docs/Journal');
		});

		it('leaves the dialog open after a blank name or a failure', async () => {
			const window = await opened([]);
			await window.run(A.folder_request_create, 'missing');
			await window.run(A.folder_update_create_name, '   ');
			await window.run(A.folder_confirm_create);
			expect(window.port.create_folder).not.toHaveBeenCalled();
			await window.run(A.folder_update_create_name, 'x');
			await window.run(A.folder_confirm_create);
			expect(window.ui.create_folder_dialog).toEqual({ open: true, parent_path: 'missing', folder_name: 'x' });
			expect(window.op_store.get('folder.create').status).toBe('error');
			await window.run(A.folder_cancel_create);
			expect(window.ui.create_folder_dialog.open).toBe(false);
			expect(window.op_store.get('folder.create').status).toBe('idle');
		});
	});

	describe('rename flow', () => {
		it('renames docs/old to docs/new with tabs, open note, recent files and tree state following', async () => {
			const window = await opened(['docs/old/a.md'], { open_note: { path: 'docs/old/a.md', is_dirty: false } });
			await window.run(A.folder_toggle, 'docs');
			await window.run(A.folder_toggle, 'docs/old');
			await window.run(A.filetree_scope_to_folder, 'docs/old');
			await window.run(A.folder_request_rename, 'docs/old');
			expect(window.ui.rename_folder_dialog).toEqual({ open: true, folder_path: 'docs/old', new_name: 'old' });
			await window.run(A.folder_update_rename_name, ' new ');
			await window.run(A.folder_confirm_rename);
			expect(window.port.rename_folder).toHaveBeenCalledWith('v1', 'docs/old', 'docs/new');
			expect(window.documents.move_tabs_below).toHaveBeenCalledWith('docs/old/', 'docs/new/');
			expect(window.documents.rename_open_note).toHaveBeenCalledWith('docs/old/a.md', 'docs/new/a.md');
			expect(window.recent_files.rename).toHaveBeenCalledWith('docs/old', 'docs/new');
			expect(paths(window.notes_store.notes)).toEqual(['docs/new/a.md']);
			expect([...window.ui.filetree.expanded_paths].sort()).toEqual(['docs', 'docs/new']);
			expect(window.ui.filetree_scoped_root_path).toBe('docs/new');
			expect(window.ui.rename_folder_dialog.open).toBe(false);
		});

		it('brings the dialog back with the typed name when the rename fails, and retries', async () => {
			const window = await opened(['docs/', 'taken/']);
			await window.run(A.folder_request_rename, 'docs');
			await window.run(A.folder_update_rename_name, 'taken');
			await window.run(A.folder_confirm_rename);
			expect(window.ui.rename_folder_dialog).toEqual({ open: true, folder_path: 'docs', new_name: 'taken' });
			expect(window.op_store.get('folder.rename').status).toBe('error');
			window.fake_vault.remove('taken');
			await window.run(A.folder_retry_rename);
			expect(window.fake_vault.folders.has('taken')).toBe(true);
		});

		it.each(['', '.', '..', 'a/b'])('sends nothing for the name %j', async (name) => {
			const window = await opened(['docs/']);
			await window.run(A.folder_request_rename, 'docs');
			await window.run(A.folder_update_rename_name, name);
			await window.run(A.folder_confirm_rename);
			expect(window.port.rename_folder).not.toHaveBeenCalled();
		});
	});

	describe('delete flow', () => {
		it('counts, confirms and deletes, forgetting the folder’s scope, state and recent files', async () => {
			const window = await opened(['x/a.md', 'x/y/b.md', 'x/y/z/', 'keep.md']);
			await window.run(A.folder_toggle, 'x');
			await window.run(A.filetree_scope_to_folder, 'x/y');
			await window.run(A.folder_request_delete, 'x');
			expect(window.ui.delete_folder_dialog).toEqual({
				open: true,
				folder_path: 'x',
				affected_note_count: 2,
				affected_folder_count: 2,
				status: 'confirming'
			});
			await window.run(A.folder_confirm_delete);
			expect(window.ui.delete_folder_dialog.open).toBe(false);
			expect(window.recent_files.forget).toHaveBeenCalledWith('x');
			expect(window.ui.filetree_scoped_root_path).toBeNull();
			expect(window.ui.filetree.expanded_paths.has('x')).toBe(false);
			expect(paths(window.notes_store.notes)).toEqual(['keep.md']);
		});

		it('fetches the counts again on retry after they failed', async () => {
			const window = await opened(['x/']);
			window.port.get_folder_stats.mockRejectedValueOnce(new Error('denied'));
			await window.run(A.folder_request_delete, 'x');
			expect(window.ui.delete_folder_dialog.status).toBe('error');
			await window.run(A.folder_retry_delete);
			expect(window.ui.delete_folder_dialog.status).toBe('confirming');
			expect(window.port.delete_folder).not.toHaveBeenCalled();
		});

		it('keeps the dialog open after a failed delete and reloads the tree', async () => {
			const window = await opened(['x/']);
			await window.run(A.folder_request_delete, 'x');
			window.port.delete_folder.mockRejectedValueOnce(new Error('Permission denied (os error 13)'));
			const loads = window.port.list_folder_contents.mock.calls.length;
			await window.run(A.folder_confirm_delete);
			expect(window.ui.delete_folder_dialog.open).toBe(true);
			expect(window.op_store.get('folder.delete').error).toBe('Permission denied (os error 13)');
			expect(window.port.list_folder_contents.mock.calls.length).toBeGreaterThan(loads);
		});
	});

	describe('move flow', () => {
		const item = (path: string, is_folder = false) => ({ path, is_folder });

		it('moves a note into a folder and follows it in the tree and the recent files', async () => {
			const window = await opened(['a.md', 't/']);
			await window.run(A.filetree_select_item, { path: 'a.md', ordered_paths: ['t', 'a.md'] });
			window.ui.set_filetree_revealed_note_path('a.md');
			await window.run(A.filetree_move_items, { items: [{ ...item('a.md'), extra: 1 }, 'junk'], target_folder: 't' });
			expect(window.port.move_items).toHaveBeenCalledWith('v1', [item('a.md')], 't', false);
			expect(paths(window.notes_store.notes)).toEqual(['t/a.md']);
			expect(window.recent_files.rename).toHaveBeenCalledWith('a.md', 't/a.md');
			expect(window.ui.filetree_revealed_note_path).toBe('t/a.md');
			expect(window.ui.selected_items.size).toBe(0);
		});

		it('opens the conflict dialog for a known entry at the target, comparing paths exactly', async () => {
			const window = await opened(['a.md', 'b.md', 't/A.md', 't/b.md']);
			await window.run(A.folder_toggle, 't');
			await window.run(A.filetree_move_items, { items: [item('a.md'), item('b.md')], target_folder: 't' });
			expect(window.ui.filetree_move_conflict_dialog).toEqual({
				open: true,
				target_folder: 't',
				items: [item('a.md'), item('b.md')],
				conflicts: [{ path: 'b.md', new_path: 't/b.md', error: 'target already exists' }]
			});
			expect(window.port.move_items).not.toHaveBeenCalled();
			await window.run(A.filetree_skip_move_conflicts);
			expect(window.port.move_items).toHaveBeenCalledExactlyOnceWith('v1', [item('a.md')], 't', false);
			expect(window.ui.filetree_move_conflict_dialog.open).toBe(false);
		});

		it('overwrites all on request, and only closes when nothing is left to skip', async () => {
			const window = await opened(['b.md', 't/b.md']);
			await window.run(A.folder_toggle, 't');
			await window.run(A.filetree_move_items, { items: [item('b.md')], target_folder: 't' });
			await window.run(A.filetree_skip_move_conflicts);
			expect(window.ui.filetree_move_conflict_dialog.open).toBe(false);
			expect(window.port.move_items).not.toHaveBeenCalled();
			await window.run(A.filetree_move_items, { items: [item('b.md')], target_folder: 't' });
			await window.run(A.filetree_confirm_move_overwrite);
			expect(window.port.move_items).toHaveBeenCalledExactlyOnceWith('v1', [item('b.md')], 't', true);
			expect(window.ui.filetree_move_conflict_dialog.open).toBe(false);
		});

		it('refuses a folder dropped onto itself before sending anything', async () => {
			const window = await opened(['docs/sub/']);
			const warn = vi.mocked(console.warn);
			await window.run(A.filetree_move_items, { items: [item('docs', true)], target_folder: 'docs/sub' });
			expect(window.port.move_items).not.toHaveBeenCalled();
			await new Promise((resolve) => setTimeout(resolve, 0));
			expect(warn).toHaveBeenCalledWith(
				'[folder_actions] Invalid drop target target_folder=docs/sub invalid_reason=cannot move folder into itself'
			);
		});

		it('tells the user when nothing moved', async () => {
			const window = await opened(['a.md', 't/a.md']);
			await window.run(A.filetree_move_items, { items: [item('a.md')], target_folder: 't' });
			expect(toasts.error).toHaveBeenCalledExactlyOnceWith('Move failed: a.md: target already exists');
			expect(paths(window.notes_store.notes)).toEqual(['a.md']);
		});

		it('reloads the tree after the command failed', async () => {
			const window = await opened(['a.md', 'b.md']);
			window.port.move_items.mockRejectedValueOnce(
				new Error('Desktop shell invoke failed: move_items: target is not a directory')
			);
			const loads = window.port.list_folder_contents.mock.calls.length;
			await window.run(A.filetree_move_items, { items: [item('a.md')], target_folder: 'b' });
			expect(toasts.error).toHaveBeenCalledExactlyOnceWith('Move failed: target is not a directory');
			expect(window.port.list_folder_contents.mock.calls.length).toBeGreaterThan(loads);
		});
	});

	describe('selection, scope, stars and reveal', () => {
		it('selects one, toggles with the additive key and ranges with Shift', async () => {
			const window = await opened([]);
			const ordered_paths = ['a', 'b', 'c', 'd'];
			await window.run(A.filetree_select_item, { path: 'b', ordered_paths });
			await window.run(A.filetree_select_item, { path: 'd', ordered_paths, shift_key: true });
			expect([...window.ui.selected_items]).toEqual(['b', 'c', 'd']);
			await window.run(A.filetree_select_item, { path: 'c', ordered_paths, additive_key: true });
			expect([...window.ui.selected_items]).toEqual(['b', 'd']);
			await window.run(A.filetree_select_item, { path: '' });
			await window.run(A.filetree_clear_selection);
			expect(window.ui.selected_items.size).toBe(0);
		});

		it('stars a mixed selection throughout and unstars one that is all starred', async () => {
			const window = await opened([]);
			window.notes_store.set_starred_paths(['a.md', 'b.md']);
			await window.run(A.filetree_toggle_star_selection, { paths: ['a.md', 'b.md', 'c.md', 7], all_starred: false });
			expect(window.notes_store.starred_paths).toEqual(['a.md', 'b.md', 'c.md']);
			await window.run(A.filetree_toggle_star_selection, { paths: ['a.md', 'c.md'], all_starred: true });
			expect(window.notes_store.starred_paths).toEqual(['b.md']);
			await window.run(A.folder_toggle_star, 'docs');
			expect(window.notes_store.starred_paths).toEqual(['b.md', 'docs']);
		});

		it('reveals a note: its folders expanded, its parent selected, the explorer shown', async () => {
			const window = await opened([]);
			window.ui.sidebar_view = 'outline';
			await window.run(A.filetree_reveal_note, { note_path: ' a/b/c.md ' });
			expect([...window.ui.filetree.expanded_paths].sort()).toEqual(['a', 'a/b']);
			expect(window.ui.selected_folder_path).toBe('a/b');
			expect(window.ui.filetree_revealed_note_path).toBe('a/b/c.md');
			expect(window.ui.sidebar_view).toBe('explorer');
			expect(window.port.list_folder_contents).toHaveBeenCalledTimes(1);
		});

		it('scopes to a trimmed folder and clears the scope', async () => {
			const window = await opened([]);
			await window.run(A.filetree_scope_to_folder, '   ');
			expect(window.ui.filetree_scoped_root_path).toBeNull();
			await window.run(A.filetree_scope_to_folder, ' docs ');
			expect(window.ui.filetree_scoped_root_path).toBe('docs');
			await window.run(A.filetree_clear_scope);
			expect(window.ui.filetree_scoped_root_path).toBeNull();
		});
	});
});
