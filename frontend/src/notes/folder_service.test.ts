import { afterEach, beforeEach, describe, expect, it, vi, type MockInstance } from 'vitest';
import { deferred } from '../testing/deferred';
import { failed_move_text } from './folder_service';
import { folder_window, type FolderWindow } from '../testing/folder_window_fixture';
import { failure } from '../testing/fake_notes_port';
import { note } from '../testing/notes_fixtures';

const paths = (entries: readonly { path: string }[]) => entries.map((entry) => entry.path);
const suppressed = (window: FolderWindow) => window.own_changes.suppress_next.mock.calls.map(([path]) => path);

describe('FolderService', () => {
	let console_error: MockInstance<typeof console.error>;
	beforeEach(() => {
		console_error = vi.spyOn(console, 'error').mockImplementation(() => {});
	});
	afterEach(() => vi.restoreAllMocks());

	const logged = async () => {
		await new Promise((resolve) => setTimeout(resolve, 0));
		return console_error.mock.calls.map((call) => String(call[0]));
	};

	describe('loading', () => {
		it('merges a first page and appends a later one', async () => {
			const window = folder_window(['docs/b.md', 'docs/a.md', 'docs/sub/', 'top.md']);
			const generation = window.vault_store.generation;
			await expect(window.folder_service.load_folder('', generation)).resolves.toEqual({
				status: 'loaded',
				total_count: 2,
				has_more: false
			});
			await window.folder_service.load_folder('docs', generation);
			expect(paths(window.notes_store.notes)).toEqual(['docs/a.md', 'docs/b.md', 'top.md']);
			expect(window.notes_store.folders).toEqual([
				{ path: 'docs', markdown_subtree: 'has_markdown' },
				{ path: 'docs/sub', markdown_subtree: 'empty' }
			]);
			expect(window.port.list_folder_contents).toHaveBeenLastCalledWith('v1', 'docs', 0, 200);
		});

		it('drops an answer that arrives after the generation moved on, failures included', async () => {
			const window = folder_window(['a.md']);
			const pending = deferred<never>();
			window.port.list_folder_contents.mockReturnValueOnce(pending.promise);
			const load = window.folder_service.load_folder('', window.vault_store.generation);
			window.vault_store.bump_generation();
			pending.reject(failure('list_folder_contents', 'not a directory'));
			await expect(load).resolves.toEqual({ status: 'stale' });
			expect(window.notes_store.notes).toEqual([]);
			expect(await logged()).toEqual([]);
		});

		it('reports a failed page with the wrapper’s text and logs it', async () => {
			const window = folder_window();
			const result = await window.folder_service.load_folder('gone', window.vault_store.generation);
			expect(result).toEqual({
				status: 'failed',
				error: 'Desktop shell invoke failed: list_folder_contents: not a directory'
			});
			expect(await logged()).toEqual([
				'[folder_service] Load folder contents failed path=gone Desktop shell invoke failed: list_folder_contents: not a directory offset=0'
			]);
		});

		it('skips without an open vault', async () => {
			const window = folder_window();
			window.vault_store.clear();
			await expect(window.folder_service.load_folder('', window.vault_store.generation)).resolves.toEqual({
				status: 'skipped'
			});
			expect(window.port.list_folder_contents).not.toHaveBeenCalled();
		});
	});

	it('creates a folder with the trimmed name and adds it as empty; a blank name sends nothing', async () => {
		const window = folder_window(['notes/']);
		await expect(window.folder_service.create_folder('', '   ')).resolves.toEqual({ status: 'skipped' });
		await expect(window.folder_service.create_folder('notes', '  Journal ')).resolves.toEqual({ status: 'success' });
		expect(window.port.create_folder).toHaveBeenCalledExactlyOnceWith('v1', 'notes', 'Journal');
		expect(window.notes_store.folders).toEqual([{ path: 'notes/Journal', markdown_subtree: 'empty' }]);
		expect(window.op_store.get('folder.create').status).toBe('success');
	});

	it('keeps a failed creation’s text in the op store', async () => {
		const window = folder_window();
		await expect(window.folder_service.create_folder('', '.hidden')).resolves.toEqual({
			status: 'failed',
			error: 'Desktop shell invoke failed: create_folder: invalid folder name'
		});
		expect(window.op_store.get('folder.create').error).toBe(
			'Desktop shell invoke failed: create_folder: invalid folder name'
		);
		expect(await logged()).toEqual([
			'[folder_service] Create folder failed Desktop shell invoke failed: create_folder: invalid folder name'
		]);
	});

	it('counts what a delete would remove', async () => {
		const window = folder_window(['x/a.md', 'x/y/b.md', 'x/y/z/']);
		await expect(window.folder_service.load_delete_stats('x')).resolves.toEqual({
			status: 'ready',
			affected_note_count: 2,
			affected_folder_count: 2
		});
		expect((await window.folder_service.load_delete_stats('nope')).status).toBe('failed');
		expect(window.op_store.get('folder.delete_stats').status).toBe('error');
	});

	it.each([
		['inside the folder', 'x/a.md', true],
		['elsewhere', 'xa.md', false],
		['none', null, false]
	])('deletes a folder with the open note %s', async (_case, open_path, inside) => {
		const window = folder_window(['x/a.md', 'xa.md'], {
			open_note: open_path === null ? null : { path: open_path, is_dirty: false }
		});
		window.notes_store.set_notes([note('x/a.md'), note('xa.md')]);
		await expect(window.folder_service.delete_folder('x')).resolves.toEqual({ status: 'success' });
		expect(paths(window.notes_store.notes)).toEqual(['xa.md']);
		expect(window.documents.replace_open_note_after_folder_delete).toHaveBeenCalledExactlyOnceWith(inside);
	});

	it('suppresses the watcher’s report of both paths of a renamed folder and of the notes it knows below', async () => {
		const window = folder_window(['docs/old/a.md', 'docs/old/deep/b.md']);
		window.notes_store.set_notes([note('docs/old/a.md'), note('docs/old/deep/b.md'), note('docs/other.md')]);
		await expect(window.folder_service.rename_folder('docs/old', 'docs/new')).resolves.toEqual({ status: 'success' });
		expect(suppressed(window).sort()).toEqual(
			['docs/new', 'docs/new/a.md', 'docs/new/deep/b.md', 'docs/old', 'docs/old/a.md', 'docs/old/deep/b.md'].sort()
		);
		expect(window.fake_vault.notes.has('docs/new/deep/b.md')).toBe(true);
	});

	describe('move_items', () => {
		it('applies a moved note to the store, the open note and its tab, and suppresses both paths', async () => {
			const window = folder_window(['a.md', 't/'], { open_note: { path: 'a.md', is_dirty: true } });
			window.notes_store.set_notes([note('a.md')]);
			const result = await window.folder_service.move_items([{ path: 'a.md', is_folder: false }], 't', false);
			expect(result).toEqual({
				status: 'success',
				results: [{ path: 'a.md', new_path: 't/a.md', success: true, error: null }]
			});
			expect(paths(window.notes_store.notes)).toEqual(['t/a.md']);
			expect(window.documents.rename_open_note).toHaveBeenCalledExactlyOnceWith('a.md', 't/a.md');
			expect(window.documents.move_tab).toHaveBeenCalledExactlyOnceWith('a.md', 't/a.md');
			expect(suppressed(window)).toEqual(['a.md', 't/a.md']);
		});

		it('carries a moved folder’s notes, open note and tabs along', async () => {
			const window = folder_window(['d/n.md', 't/'], { open_note: { path: 'd/n.md', is_dirty: false } });
			window.notes_store.set_notes([note('d/n.md')]);
			await window.folder_service.move_items([{ path: 'd', is_folder: true }], 't', false);
			expect(paths(window.notes_store.notes)).toEqual(['t/d/n.md']);
			expect(window.documents.rename_open_note).toHaveBeenCalledExactlyOnceWith('d/n.md', 't/d/n.md');
			expect(window.documents.move_tabs_below).toHaveBeenCalledExactlyOnceWith('d/', 't/d/');
			expect(suppressed(window)).toEqual(['d', 't/d', 'd/n.md', 't/d/n.md']);
		});

		it('reports a move in which every item failed as a failure', async () => {
			const window = folder_window(['a.md', 't/a.md', 'b.md']);
			const result = await window.folder_service.move_items(
				[
					{ path: 'a.md', is_folder: false },
					{ path: 'b.md', is_folder: false }
				],
				'',
				false
			);
			expect(result).toEqual({ status: 'failed', error: '2 items: item already in target folder' });
			expect(window.op_store.get('folder.move')).toMatchObject({ status: 'error' });
			expect(await logged()).toEqual([
				'[folder_service] Move items failed target_folder= 2 items: item already in target folder'
			]);
		});

		it('applies only the items that moved when some failed', async () => {
			const window = folder_window(['a.md', 'b.md', 't/b.md']);
			window.notes_store.set_notes([note('a.md'), note('b.md')]);
			const result = await window.folder_service.move_items(
				[
					{ path: 'a.md', is_folder: false },
					{ path: 'b.md', is_folder: false }
				],
				't',
				false
			);
			expect(result.status).toBe('success');
			expect(paths(window.notes_store.notes)).toEqual(['b.md', 't/a.md']);
		});

		it('fails as a whole when the command fails', async () => {
			const window = folder_window(['a.md']);
			const result = await window.folder_service.move_items([{ path: 'a.md', is_folder: false }], 'missing', false);
			expect(result).toEqual({
				status: 'failed',
				error: 'Desktop shell invoke failed: move_items: target is not a directory'
			});
		});
	});

	it.each([
		[
			[{ path: 'a.md', new_path: 'a.md', success: false, error: 'item already in target folder' }],
			'a.md: item already in target folder'
		],
		[
			[
				{ path: 'a.md', new_path: 't/a.md', success: false, error: 'target already exists' },
				{ path: 'b', new_path: 't/b', success: false, error: 'source is not a directory' },
				{ path: 'c.md', new_path: 't/c.md', success: false, error: 'target already exists' }
			],
			'3 items: target already exists; source is not a directory'
		]
	])('names why nothing moved', (results, text) => {
		expect(failed_move_text(results)).toBe(text);
	});
});
