import { fireEvent, render, screen, within } from '@testing-library/svelte';
import { flushSync } from 'svelte';
import { beforeEach, describe, expect, it } from 'vitest';
import { ACTION_IDS } from '../core/action_ids';
import { TEST_ROOT, create_test_app, type TestApp } from '../testing/app_fixture.svelte';
import { install_match_media } from '../testing/dom';
import WithAppContext from '../testing/with_app_context.svelte';
import WorkspaceLayout from './workspace_layout.svelte';

function mount_layout(test: TestApp, draws_title_bar = false) {
	const result = render(WithAppContext, {
		props: { app: test.app, component: WorkspaceLayout, child_props: { draws_title_bar } }
	});
	test.forget_executed();
	return result;
}

const view_group = (container: HTMLElement, view: string) =>
	container.querySelector<HTMLElement>(`[data-slot="sidebar-group"][data-view="${view}"]`);

const header_actions = (container: HTMLElement) =>
	Array.from(container.querySelectorAll('.SidebarHeader__actions button'), (button) =>
		button.getAttribute('aria-label')
	);

describe('workspace layout', () => {
	let test: TestApp;
	let ui: TestApp['app']['stores']['ui'];

	beforeEach(() => {
		install_match_media();
		// The notes, help and Settings windows' actions as stand-ins, so that their controls are enabled.
		test = create_test_app({
			stand_ins: [
				ACTION_IDS.help_open,
				ACTION_IDS.settings_open,
				ACTION_IDS.note_create,
				ACTION_IDS.folder_request_create,
				ACTION_IDS.folder_refresh_tree,
				ACTION_IDS.folder_collapse_all,
				ACTION_IDS.filetree_clear_scope,
				ACTION_IDS.filetree_clear_selection
			]
		});
		test.vault.vault = TEST_ROOT;
		ui = test.app.stores.ui;
	});

	it('renders nothing without an open root', () => {
		test.vault.vault = null;
		const { container } = mount_layout(test);
		expect(container.querySelector('.ActivityBar')).toBeNull();
	});

	it('lays out activity bar, sidebar and document area', () => {
		const { container } = mount_layout(test);
		const row = container.querySelector('.flex.h-screen.flex-col > .flex-1.overflow-hidden')!;
		expect(row.firstElementChild).toHaveClass('ActivityBar');
		const wrapper = row.querySelector('[data-slot="sidebar-wrapper"]')!;
		const group = wrapper.querySelector('[data-slot="resizable-pane-group"]')!;
		const parts = Array.from(
			group.children,
			(child) => child.getAttribute('data-slot') ?? child.getAttribute('data-pane-id')
		);
		expect(parts).toEqual(['sidebar', 'resizable-handle', 'document']);
		expect(group.querySelector('[data-pane-id="sidebar"] .SidebarHeader')).not.toBeNull();
		expect(group.querySelector('[data-pane-id="document"] [data-slot="sidebar-inset"]')).not.toBeNull();
	});

	it('removes the sidebar pane and its handle while the sidebar is closed', () => {
		ui.sidebar_open = false;
		const { container } = mount_layout(test);
		expect(container.querySelector('[data-pane-id="sidebar"]')).toBeNull();
		expect(container.querySelector('[data-slot="resizable-handle"]')).toBeNull();
		expect(container.querySelector('[data-pane-id="document"]')).not.toBeNull();
		expect(screen.queryAllByRole('button', { pressed: true })).toHaveLength(0);
	});

	it.each([
		['explorer', 'Work', ['New Document', 'New Folder', 'Showing Markdown Folders Only', 'Refresh', 'Collapse All']],
		['outline', 'Outline', []],
		['dashboard', 'Dashboard', ['Refresh']],
		['starred', 'Starred', ['Refresh', 'Collapse All']]
	] as const)('shows the %s view titled %s with its header actions', (view, title, actions) => {
		ui.sidebar_view = view;
		const { container } = mount_layout(test);
		expect(header_actions(container)).toEqual(actions);
		const title_element = container.querySelector('.SidebarHeader__title')!;
		expect(title_element).toHaveTextContent(title);
		// Only the explorer's title is a button (it selects the root folder).
		expect(title_element.tagName).toBe(view === 'explorer' ? 'BUTTON' : 'SPAN');
		const label = view[0].toUpperCase() + view.slice(1);
		expect(
			within(container.querySelector<HTMLElement>('.ActivityBar')!).getByRole('button', { name: label })
		).toHaveAttribute('aria-pressed', 'true');
		// The explorer stays mounted (hidden) under every other view; the others exist only while shown.
		expect(view_group(container, 'explorer')?.hidden).toBe(view !== 'explorer');
		for (const other of ['outline', 'dashboard', 'starred']) {
			expect(view_group(container, other) !== null).toBe(other === view);
		}
	});

	it('executes the actions of the activity bar and the header', async () => {
		ui.selected_folder_path = 'notes/daily';
		mount_layout(test);
		const bar = within(document.querySelector<HTMLElement>('.ActivityBar')!);
		await fireEvent.click(bar.getByRole('button', { name: 'Starred' }));
		await fireEvent.click(bar.getByRole('button', { name: 'Help' }));
		await fireEvent.click(bar.getByRole('button', { name: 'Settings' }));
		await fireEvent.click(screen.getByRole('button', { name: 'Select vault root' }));
		await fireEvent.click(screen.getByRole('button', { name: 'New Folder' }));
		await fireEvent.click(screen.getByRole('button', { name: 'Showing Markdown Folders Only' }));
		expect(test.executed()).toEqual([
			['ui.toggle_sidebar_view', 'starred'],
			['help.open'],
			['settings.open'],
			['ui.select_folder', ''],
			['folder.request_create', 'notes/daily'],
			['settings.toggle_non_markdown_folders']
		]);
	});

	it('flips the folder filter with the vault setting', () => {
		mount_layout(test);
		expect(screen.getByRole('button', { name: 'Showing Markdown Folders Only' })).toBeInTheDocument();
		test.settings.vault.show_non_markdown_folders = true;
		flushSync();
		expect(screen.getByRole('button', { name: 'Showing All Folders' })).toBeInTheDocument();
	});

	it.each([
		['explorer', 'notes/projects', 'projects'],
		['explorer', 'notes/', null],
		['explorer', null, null],
		['starred', 'notes/projects', null]
	] as const)('scope line in %s for %s', async (view, scope, shown) => {
		ui.sidebar_view = view;
		ui.filetree_scoped_root_path = scope;
		const { container } = mount_layout(test);
		const line = container.querySelector('.SidebarScope');
		if (shown === null) {
			expect(line).toBeNull();
			return;
		}
		expect(line).toHaveAttribute('title', scope);
		expect(line?.querySelector('.SidebarScope__value')).toHaveTextContent(shown);
		await fireEvent.click(screen.getByRole('button', { name: 'Clear file tree scope' }));
		expect(test.executed()).toEqual([['filetree.clear_scope']]);
	});

	it.each([
		['two items selected', ['a', 'b'], false, true],
		['one item selected', ['a'], false, false],
		['a press on a tree row', ['a', 'b'], true, false]
	])('pointer-down with %s', async (_name, selected, on_row, clears) => {
		for (const id of selected) ui.selected_items.add(id);
		const { container } = mount_layout(test);
		const target = document.createElement('div');
		if (on_row) target.className = 'TreeRow';
		container.querySelector('[data-slot="sidebar-inset"]')!.append(target);
		await fireEvent.pointerDown(target);
		expect(test.executed()).toEqual(clears ? [['filetree.clear_selection']] : []);
	});

	it('draws the macOS strips only when asked', () => {
		const { container, unmount } = mount_layout(test, true);
		expect(container.querySelector('.ActivityBar__title-bar')).toHaveAttribute('data-fennowick-drag-region');
		const header = container.querySelector('.SidebarHeader')!;
		expect(header).toHaveClass('SidebarHeader--under-window-buttons');
		expect(header).toHaveAttribute('data-fennowick-drag-region', 'deep');
		unmount();
		const flat = mount_layout(test, false).container;
		expect(flat.querySelector('.ActivityBar__title-bar')).toBeNull();
		expect(flat.querySelector('.SidebarHeader')).not.toHaveAttribute('data-fennowick-drag-region');
		expect(flat.querySelector('.SidebarHeader')).not.toHaveClass('SidebarHeader--under-window-buttons');
	});
});

describe("workspace layout with the window's actions", () => {
	let test: TestApp;

	beforeEach(() => {
		install_match_media();
		test = create_test_app({ run_actions: true });
		test.vault.vault = TEST_ROOT;
	});

	const pane_size = (container: HTMLElement) =>
		container.querySelector<HTMLElement>('[data-pane-id="sidebar"]')!.style.flexGrow;

	it('closes the sidebar from the button of the view it shows and opens it on another', async () => {
		test.app.stores.ui.sidebar_view = 'outline';
		const { container } = mount_layout(test);
		const bar = within(container.querySelector<HTMLElement>('.ActivityBar')!);
		await fireEvent.click(bar.getByRole('button', { name: 'Outline' }));
		expect(container.querySelector('[data-pane-id="sidebar"]')).toBeNull();
		expect(bar.getByRole('button', { name: 'Outline' })).toHaveAttribute('aria-pressed', 'false');
		await fireEvent.click(bar.getByRole('button', { name: 'Starred' }));
		expect(view_group(container, 'starred')).not.toBeNull();
		expect(bar.getByRole('button', { name: 'Starred' })).toHaveClass('ActivityBar__button--active');
	});

	it('reports its first size to the store, clamped', () => {
		test.app.stores.ui.sidebar_width = 3;
		const { container } = mount_layout(test);
		expect(test.app.stores.ui.sidebar_width).toBe(10);
		expect(pane_size(container)).toBe('10');
	});

	it('resizes the open pane to a width applied to the store', () => {
		const { container } = mount_layout(test);
		expect(pane_size(container)).toBe('15');
		test.app.stores.ui.apply_ui_layout({ sidebar_open: true, sidebar_view: 'explorer', sidebar_width: 25 });
		flushSync();
		expect(pane_size(container)).toBe('25');
		expect(test.app.stores.ui.sidebar_width).toBe(25);
	});

	it('reopens the sidebar at the stored width', () => {
		const { container } = mount_layout(test);
		test.app.stores.ui.sidebar_open = false;
		flushSync();
		test.app.stores.ui.sidebar_width = 30;
		test.app.stores.ui.sidebar_open = true;
		flushSync();
		expect(pane_size(container)).toBe('30');
	});
});
