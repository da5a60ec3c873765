import { fireEvent, render, within } from '@testing-library/svelte';
import { flushSync } from 'svelte';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ACTION_IDS, type ActionId } from '../core/action_ids';
import { TEST_ROOT, create_test_app, type TestApp } from '../testing/app_fixture.svelte';
import { install_match_media } from '../testing/dom';
import { folder, note } from '../testing/notes_fixtures';
import WithAppContext from '../testing/with_app_context.svelte';
import WorkspaceLayout from './workspace_layout.svelte';
import { tree_callbacks } from './tree_callbacks';

function window_with_vault(stand_ins: ActionId[] = []): TestApp {
	const test = create_test_app({ stand_ins });
	test.vault.vault = TEST_ROOT;
	const notes = test.app.stores.notes;
	notes.merge_folder_contents('', { notes: [note('b.md'), note('A.md')], subfolders: [folder('docs')] });
	notes.merge_folder_contents('docs', { notes: [note('docs/inner.md')], subfolders: [] });
	notes.set_starred_paths(['docs/inner.md', 'docs']);
	return test;
}

function mount(test: TestApp) {
	const view = render(WithAppContext, {
		props: { app: test.app, component: WorkspaceLayout, child_props: { draws_title_bar: false } }
	});
	test.forget_executed();
	return view;
}

const group = (container: HTMLElement, view: string) =>
	within(container.querySelector<HTMLElement>(`[data-slot="sidebar-group"][data-view="${view}"]`)!);
const names = (scope: ReturnType<typeof within>) =>
	scope.queryAllByRole('treeitem').map((row: HTMLElement) => row.querySelector('.TreeRow__name')?.textContent);

// jsdom lays nothing out: give the trees a height, so the virtual rows are drawn.
beforeEach(() => {
	install_match_media();
	vi.spyOn(HTMLElement.prototype, 'clientHeight', 'get').mockReturnValue(600);
	vi.spyOn(HTMLElement.prototype, 'clientWidth', 'get').mockReturnValue(300);
});
afterEach(() => vi.restoreAllMocks());

describe('the sidebar trees', () => {
	it('shows the vault root in the explorer, folders first, and follows the notes store', async () => {
		const test = window_with_vault();
		const { container } = mount(test);
		const explorer = group(container, 'explorer');
		expect(names(explorer)).toEqual(['docs', 'A.md', 'b.md']);
		test.app.stores.notes.add_note(note('c.md'));
		flushSync();
		expect(names(explorer)).toEqual(['docs', 'A.md', 'b.md', 'c.md']);
		test.app.stores.ui.filetree.expanded_paths.add('docs');
		flushSync();
		expect(names(explorer)).toEqual(['docs', 'inner.md', 'A.md', 'b.md', 'c.md']);
	});

	it('runs the folder and selection actions by id from the rows', async () => {
		const test = window_with_vault();
		const { container } = mount(test);
		const explorer = group(container, 'explorer');
		await fireEvent.click(explorer.getByRole('button', { name: 'Expand' }));
		expect(test.executed()).toContainEqual([ACTION_IDS.folder_toggle, 'docs']);
		test.forget_executed();
		await fireEvent.click(explorer.getAllByRole('treeitem')[1]);
		expect(test.executed()[0]).toEqual([
			ACTION_IDS.filetree_select_item,
			{ path: 'A.md', ordered_paths: ['docs', 'A.md', 'b.md'], shift_key: false, additive_key: false }
		]);
	});

	it('lists the starred entries in the Starred view with their own expansion', async () => {
		const test = window_with_vault();
		test.app.stores.ui.set_sidebar_view('starred');
		const { container } = mount(test);
		const starred = group(container, 'starred');
		expect(names(starred)).toEqual(['docs', 'inner']);
		await fireEvent.click(starred.getByRole('button', { name: 'Expand' }));
		expect(names(starred)).toEqual(['docs', 'inner.md', 'inner']);
		expect(test.app.stores.ui.filetree.expanded_paths.has('docs')).toBe(false);
		expect(test.executed()).toContainEqual([ACTION_IDS.folder_retry_load, 'docs']);
	});
});

describe('tree callbacks', () => {
	const registry_with = (ids: string[]) => {
		const execute = vi.fn(async () => {});
		return { execute, has: (id: string) => ids.includes(id) };
	};

	it('leave out what the window cannot do, and run nothing unregistered', () => {
		const registry = registry_with([ACTION_IDS.folder_toggle]);
		const callbacks = tree_callbacks(registry);
		expect([callbacks.on_request_create_note, callbacks.on_request_rename, callbacks.on_request_delete]).toEqual([
			undefined,
			undefined,
			undefined
		]);
		callbacks.on_select_note('a.md');
		callbacks.on_toggle_folder('docs');
		expect(registry.execute.mock.calls).toEqual([[ACTION_IDS.folder_toggle, 'docs']]);
	});

	it('pass the note to the note actions once the window has them', () => {
		const registry = registry_with([ACTION_IDS.note_open, ACTION_IDS.note_request_rename, ACTION_IDS.note_create]);
		const callbacks = tree_callbacks(registry);
		callbacks.on_select_note('a.md');
		callbacks.on_request_rename?.(note('a.md'));
		callbacks.on_request_create_note?.();
		expect(registry.execute.mock.calls).toEqual([
			[ACTION_IDS.note_open, { note_path: 'a.md', cleanup_if_missing: true }],
			[ACTION_IDS.note_request_rename, note('a.md')],
			[ACTION_IDS.note_create]
		]);
		expect(callbacks.on_request_delete).toBeUndefined();
	});
});
