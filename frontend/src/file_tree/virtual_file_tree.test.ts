import { fireEvent, render, screen, waitFor, within } from '@testing-library/svelte';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { install_match_media } from '../testing/dom';
import { folder, note } from '../testing/notes_fixtures';
import { flatten_file_tree, type FileTreeRow } from './file_tree_model';
import { ACCEPT_ALL } from './tree_filters';
import VirtualFileTree from './virtual_file_tree.svelte';

const toasts = vi.hoisted(() => ({ success: vi.fn(), error: vi.fn() }));
vi.mock('svelte-sonner', () => ({ toast: toasts }));

// jsdom lays nothing out: give the tree a height of twenty rows.
beforeEach(() => {
	install_match_media();
	vi.spyOn(HTMLElement.prototype, 'clientHeight', 'get').mockReturnValue(600);
	vi.spyOn(HTMLElement.prototype, 'clientWidth', 'get').mockReturnValue(300);
	toasts.success.mockClear();
	toasts.error.mockClear();
});
afterEach(() => vi.restoreAllMocks());

function rows_of(
	paths: string[],
	expanded: string[] = [],
	extra: Partial<Parameters<typeof flatten_file_tree>[0]> = {}
) {
	return flatten_file_tree({
		notes: paths.filter((path) => path.endsWith('.md')).map((path) => note(path)),
		folders: paths.filter((path) => !path.endsWith('.md')).map((path) => folder(path)),
		expanded_paths: new Set(expanded),
		load_states: new Map(),
		error_messages: new Map(),
		pagination: new Map(),
		filter: ACCEPT_ALL,
		...extra
	});
}

function tree(nodes: FileTreeRow[], overrides: Record<string, unknown> = {}) {
	const callbacks = {
		on_select_item: vi.fn(),
		on_toggle_folder: vi.fn(),
		on_select_note: vi.fn(),
		on_select_folder: vi.fn(),
		on_request_create_note: vi.fn(),
		on_request_create_folder: vi.fn(),
		on_toggle_star: vi.fn(),
		on_reveal_path: vi.fn(),
		on_retry_load: vi.fn(),
		on_load_more: vi.fn(),
		on_retry_load_more: vi.fn(),
		on_move_items: vi.fn(),
		on_request_delete: vi.fn(),
		on_request_rename: vi.fn(),
		on_request_delete_folder: vi.fn(),
		on_request_rename_folder: vi.fn(),
		on_scope_to_folder: vi.fn(),
		on_clear_scope: vi.fn(),
		copy_text: vi.fn(async () => {})
	};
	const props = {
		nodes,
		selected_path: '',
		revealed_note_path: '',
		open_note_path: '',
		...callbacks,
		...overrides
	};
	const view = render(VirtualFileTree, { props });
	return { ...callbacks, ...props, view };
}

const item = (name: string) => screen.getByRole('treeitem', { name: new RegExp(`^${name.replace('.', '\\.')}`) });

/** A stand-in for the browser's drag data. */
function transfer() {
	const data = new Map<string, string>();
	return {
		data,
		dropEffect: 'none',
		effectAllowed: 'all',
		setData: (type: string, value: string) => data.set(type, value),
		getData: (type: string) => data.get(type) ?? '',
		setDragImage: vi.fn()
	};
}

describe('VirtualFileTree', () => {
	it('draws a tree of rows, folders bold, with the accessible name of the tree', async () => {
		tree(rows_of(['docs', 'docs/a.md', 'top.md'], ['docs']));
		const root = await screen.findByRole('tree', { name: 'File tree' });
		expect(
			within(root)
				.getAllByRole('treeitem')
				.map((row) => row.textContent?.trim())
		).toEqual(['docs', 'a.md', 'top.md']);
		expect(item('docs')).toHaveClass('TreeRow--folder');
		expect(item('docs')).toHaveAttribute('aria-expanded', 'true');
		// A name a narrow sidebar cuts shows whole on hover.
		expect(item('a.md').querySelector('.TreeRow__name')).toHaveAttribute('title', 'a.md');
	});

	it('opens a note on a click and only selects with Shift or Control', async () => {
		const props = tree(rows_of(['a.md', 'b.md']));
		await fireEvent.click(await screen.findByText('a.md'));
		expect(props.on_select_item).toHaveBeenLastCalledWith('a.md', ['a.md', 'b.md'], false, false);
		expect(props.on_select_note).toHaveBeenCalledExactlyOnceWith('a.md');
		await fireEvent.click(screen.getByText('b.md'), { shiftKey: true });
		await fireEvent.click(screen.getByText('b.md'), { ctrlKey: true });
		expect(props.on_select_item).toHaveBeenLastCalledWith('b.md', ['a.md', 'b.md'], false, true);
		expect(props.on_select_note).toHaveBeenCalledTimes(1);
	});

	it('toggles and selects a folder on a click, Enter or the chevron; the chevron leaves the selection alone', async () => {
		const props = tree(rows_of(['docs']));
		await fireEvent.click(await screen.findByText('docs'));
		await fireEvent.keyDown(item('docs'), { key: 'Enter' });
		expect(props.on_toggle_folder).toHaveBeenCalledTimes(2);
		expect(props.on_select_item).toHaveBeenCalledTimes(2);
		await fireEvent.click(screen.getByRole('button', { name: 'Expand' }));
		expect(props.on_toggle_folder).toHaveBeenCalledTimes(3);
		expect(props.on_select_folder).toHaveBeenCalledTimes(3);
		expect(props.on_select_item).toHaveBeenCalledTimes(2);
	});

	it('toggles through the host’s own expansion when it has one', async () => {
		const on_toggle_folder_node = vi.fn();
		const props = tree(rows_of(['docs']), { on_toggle_folder_node });
		await fireEvent.click(await screen.findByText('docs'));
		expect(on_toggle_folder_node).toHaveBeenCalledWith(expect.objectContaining({ path: 'docs' }));
		expect(props.on_toggle_folder).not.toHaveBeenCalled();
	});

	it('highlights the open and the revealed note only while at most one item is selected', async () => {
		const nodes = rows_of(['a.md', 'b.md', 'c.md']);
		const props = tree(nodes, { open_note_path: 'a.md', revealed_note_path: 'b.md', selected_items: ['c.md'] });
		await screen.findByText('a.md');
		expect(['a.md', 'b.md', 'c.md'].map((name) => item(name).classList.contains('TreeRow--selected'))).toEqual([
			true,
			true,
			false
		]);
		await props.view.rerender({ selected_items: ['a.md', 'c.md'] });
		expect(item('a.md')).not.toHaveClass('TreeRow--selected');
		expect(item('a.md')).toHaveClass('TreeRow--multi-selected');
	});

	it('asks once for the next page when a load-more row comes into view, not while it loads', async () => {
		const pagination = new Map([
			['', { loaded_count: 2, total_count: 9, load_state: 'idle' as const, error_message: null }]
		]);
		const props = tree(rows_of(['a.md', 'b.md'], [], { pagination }));
		await waitFor(() => expect(props.on_load_more).toHaveBeenCalledWith(''));
		const calls = props.on_load_more.mock.calls.length;
		const loading = new Map([['', { ...pagination.get('')!, load_state: 'loading' as const }]]);
		await props.view.rerender({ nodes: rows_of(['a.md', 'b.md'], [], { pagination: loading }) });
		expect(await screen.findByText('Loading more...')).toBeInTheDocument();
		expect(props.on_load_more).toHaveBeenCalledTimes(calls);
	});

	it('offers a retry on a failed page and on a failed folder', async () => {
		const pagination = new Map([
			['', { loaded_count: 1, total_count: 9, load_state: 'error' as const, error_message: null }]
		]);
		const props = tree(
			rows_of(['docs'], [], {
				pagination,
				load_states: new Map([['docs', 'error']]),
				error_messages: new Map([['docs', 'denied']])
			})
		);
		await fireEvent.click(await screen.findByRole('button', { name: 'Retry loading more' }));
		expect(props.on_retry_load_more).toHaveBeenCalledWith('');
		expect(screen.getByText('Failed to load more. Retry.')).toBeInTheDocument();
		const retries = screen.getAllByRole('button', { name: 'Retry loading' });
		expect(retries[0]).toHaveAttribute('title', 'denied');
		for (const retry of retries) await fireEvent.click(retry);
		expect(props.on_retry_load.mock.calls).toEqual([['docs'], ['docs']]);
		expect(props.on_select_item).not.toHaveBeenCalled();
	});

	describe('dragging', () => {
		it('drags the selection with its count and drops it on a folder', async () => {
			const props = tree(rows_of(['t', 'a.md', 'b.md', 'c.md']), { selected_items: ['a.md', 'c.md', 'b.md'] });
			const data = transfer();
			await fireEvent.dragStart(await screen.findByText('a.md'), { dataTransfer: data });
			expect(data.data.get('text/plain')).toBe('a.md\nc.md\nb.md');
			expect(data.data.get('application/x-fennowick-filetree-count')).toBe('3');
			expect(data.effectAllowed).toBe('move');
			expect(data.setDragImage).toHaveBeenCalledWith(expect.objectContaining({ textContent: '3 items' }), -24, 12);
			expect(item('a.md')).toHaveClass('TreeRow--drag-source');
			await fireEvent.dragOver(item('t'), { dataTransfer: data });
			expect(item('t')).toHaveClass('TreeRow--drop-valid');
			await fireEvent.drop(item('t'), { dataTransfer: data });
			expect(props.on_move_items).toHaveBeenCalledExactlyOnceWith(
				[
					{ path: 'a.md', is_folder: false },
					{ path: 'c.md', is_folder: false },
					{ path: 'b.md', is_folder: false }
				],
				't',
				false
			);
			expect(item('a.md')).not.toHaveClass('TreeRow--drag-source');
		});

		it('marks a folder dropped into itself invalid and sends nothing', async () => {
			const props = tree(rows_of(['docs', 'docs/sub'], ['docs']));
			const data = transfer();
			await fireEvent.dragStart(await screen.findByText('docs'), { dataTransfer: data });
			expect(data.setDragImage).toHaveBeenCalledWith(expect.objectContaining({ textContent: 'docs' }), -24, 12);
			await fireEvent.dragOver(item('sub'), { dataTransfer: data });
			expect(item('sub')).toHaveClass('TreeRow--drop-invalid');
			expect(data.dropEffect).toBe('none');
			await fireEvent.drop(item('sub'), { dataTransfer: data });
			expect(props.on_move_items).not.toHaveBeenCalled();
		});

		it('refuses a note as target and moves to the vault root over the empty area', async () => {
			const props = tree(rows_of(['docs', 'docs/a.md', 'b.md'], ['docs']));
			const data = transfer();
			await fireEvent.dragStart(await screen.findByText('a.md'), { dataTransfer: data });
			await fireEvent.dragOver(item('b.md'), { dataTransfer: data });
			expect(data.dropEffect).toBe('none');
			await fireEvent.drop(item('b.md'), { dataTransfer: data });
			expect(props.on_move_items).not.toHaveBeenCalled();
			await fireEvent.dragStart(screen.getByText('a.md'), { dataTransfer: data });
			const root = screen.getByRole('tree');
			await fireEvent.dragOver(root, { dataTransfer: data });
			expect(root).toHaveClass('VirtualFileTree--drop-root');
			await fireEvent.drop(root, { dataTransfer: data });
			expect(props.on_move_items).toHaveBeenCalledExactlyOnceWith([{ path: 'docs/a.md', is_folder: false }], '', false);
		});

		it('ignores drags that began elsewhere', async () => {
			const props = tree(rows_of(['docs']));
			const data = transfer();
			await fireEvent.dragOver(await screen.findByText('docs'), { dataTransfer: data });
			await fireEvent.drop(item('docs'), { dataTransfer: data });
			expect(item('docs')).not.toHaveClass('TreeRow--drop-valid');
			expect(props.on_move_items).not.toHaveBeenCalled();
		});
	});

	describe('row menus', () => {
		const open_menu = async (name: string) => {
			await fireEvent.contextMenu(await screen.findByText(name), { clientX: 10, clientY: 10 });
			return screen.findByRole('menu');
		};
		const labels = (menu: HTMLElement) =>
			within(menu)
				.getAllByRole('menuitem')
				.map((entry) => entry.textContent?.trim());

		it('offers a folder’s entries, and scoping while another scope is set', async () => {
			tree(rows_of(['docs', 'other']), { scoped_root_path: 'other' });
			expect(labels(await open_menu('docs'))).toEqual([
				'New Document',
				'New Folder',
				'Star',
				'Open Containing Folder',
				'Scope to this',
				'Clear Scope',
				'Rename',
				'Delete'
			]);
		});

		it('leaves out rename, delete and scope where the host does not handle them', async () => {
			tree(rows_of(['docs']), {
				on_request_delete_folder: undefined,
				on_request_rename_folder: undefined,
				on_scope_to_folder: undefined,
				on_clear_scope: undefined
			});
			expect(labels(await open_menu('docs'))).toEqual(['New Document', 'New Folder', 'Star', 'Open Containing Folder']);
		});

		it('copies a note’s path and says so', async () => {
			const props = tree(rows_of(['docs/a.md'], ['docs']), { starred_paths: ['docs/a.md'] });
			const menu = await open_menu('a.md');
			expect(labels(menu)).toEqual(['Unstar', 'Copy File Path', 'Open Containing Folder', 'Rename', 'Delete']);
			await fireEvent.click(within(menu).getByRole('menuitem', { name: 'Copy File Path' }));
			expect(props.copy_text).toHaveBeenCalledWith('docs/a.md');
			await waitFor(() => expect(toasts.success).toHaveBeenCalledWith('Path copied'));
		});

		it('stars a whole selection from any of its rows', async () => {
			const props = tree(rows_of(['a.md', 'b.md']), {
				selected_items: ['a.md', 'b.md'],
				starred_paths: ['a.md', 'b.md']
			});
			const menu = await open_menu('b.md');
			expect(labels(menu)).toEqual(['Unstar 2 items']);
			await fireEvent.click(within(menu).getByRole('menuitem'));
			expect(props.on_toggle_star).toHaveBeenCalledWith(['a.md', 'b.md'], true);
		});
	});
});
