import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/svelte';
import { beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { install_match_media, warm_up } from '../testing/dom';
import { press_outside } from '../shared/ui/press_outside';
import { test_vault } from '../testing/vault_fixtures';
import VaultDashboard from './vault_dashboard.svelte';
import VaultDialog from './vault_dialog.svelte';
import VaultSwitchUnsavedDialog from './vault_switch_unsaved_dialog.svelte';
import type { DashboardStatsStatus } from './vault_types';

beforeEach(() => install_match_media());

describe('VaultDialog', () => {
	function open_dialog() {
		const props = {
			open: true,
			on_open_change: vi.fn(),
			recent_vaults: [test_vault('a'), test_vault('b')],
			pinned_vault_ids: [],
			current_vault_id: 'a',
			is_loading: false,
			error: 'vault not found',
			on_choose_vault_dir: vi.fn(),
			on_select_vault: vi.fn(),
			on_toggle_pin_vault: vi.fn(),
			on_remove_vault: vi.fn(),
			on_reveal_path: vi.fn()
		};
		render(VaultDialog, { props });
		return props;
	}

	beforeAll(() =>
		warm_up(() => {
			install_match_media();
			open_dialog();
			return screen.findByRole('dialog');
		})
	);

	it('shows the panel in dialog mode with the focus in its search field', async () => {
		open_dialog();
		const dialog = await screen.findByRole('dialog', { name: 'Select Vault' });
		expect(dialog).toHaveClass('VaultDialog');
		expect(within(dialog).getByRole('alert')).toHaveTextContent('vault not found');
		await waitFor(() => expect(screen.getByRole('textbox', { name: 'Search vaults' })).toHaveFocus());
	});

	it.each([
		['Escape', () => fireEvent.keyDown(screen.getByRole('textbox', { name: 'Search vaults' }), { key: 'Escape' })],
		['the close button', () => fireEvent.click(screen.getByRole('button', { name: 'Close' }))]
	])('%s closes it', async (_name, dismiss) => {
		const props = open_dialog();
		await screen.findByRole('dialog');
		await dismiss();
		expect(props.on_open_change).toHaveBeenCalledWith(false);
	});

	it('selects a listed vault', async () => {
		const props = open_dialog();
		const dialog = await screen.findByRole('dialog');
		await fireEvent.click(within(dialog).getByRole('button', { name: /^b/ }));
		expect(props.on_select_vault).toHaveBeenCalledWith('b');
	});
});

describe('VaultSwitchUnsavedDialog', () => {
	function unsaved(
		props: Partial<{ is_switching: boolean; unsaved_note_label: string | null; error: string | null }> = {}
	) {
		const all = {
			open: true,
			is_switching: false,
			unsaved_note_label: null,
			error: null,
			on_save_and_switch: vi.fn(),
			on_discard_and_switch: vi.fn(),
			on_cancel: vi.fn(),
			...props
		};
		render(VaultSwitchUnsavedDialog, { props: all });
		return all;
	}

	it.each([
		['Plan', '"Plan" has unsaved changes. Do you want to save before switching vaults?'],
		[null, 'one or more open documents has unsaved changes. Do you want to save before switching vaults?']
	])('names the document %s', async (label, text) => {
		unsaved({ unsaved_note_label: label });
		expect(await screen.findByRole('heading', { name: 'Unsaved Changes' })).toBeInTheDocument();
		expect(screen.getByText(text)).toBeInTheDocument();
	});

	it('runs each answer, and Escape counts as Cancel', async () => {
		const props = unsaved({ error: 'Could not save all open tabs before switching vault.' });
		await screen.findByRole('dialog');
		expect(screen.getByRole('alert')).toHaveTextContent('Could not save all open tabs before switching vault.');
		await fireEvent.click(screen.getByRole('button', { name: 'Save & Switch' }));
		await fireEvent.click(screen.getByRole('button', { name: "Don't Save" }));
		await fireEvent.click(screen.getByRole('button', { name: 'Cancel' }));
		await fireEvent.keyDown(document.activeElement ?? document.body, { key: 'Escape' });
		expect([props.on_save_and_switch, props.on_discard_and_switch].map((spy) => spy.mock.calls.length)).toEqual([1, 1]);
		expect(props.on_cancel).toHaveBeenCalledTimes(2);
	});

	it('holds still while switching', async () => {
		const props = unsaved({ is_switching: true });
		await screen.findByRole('dialog');
		expect(screen.getByRole('button', { name: 'Saving...' })).toBeDisabled();
		expect(screen.getByRole('button', { name: "Don't Save" })).toBeDisabled();
		expect(screen.getByRole('button', { name: 'Cancel' })).toBeDisabled();
		await fireEvent.keyDown(document.activeElement ?? document.body, { key: 'Escape' });
		expect(props.on_cancel).not.toHaveBeenCalled();
		expect(screen.getByRole('dialog')).toBeInTheDocument();
	});

	it.each([
		['Escape', () => fireEvent.keyDown(document.activeElement ?? document.body, { key: 'Escape' })],
		['a press outside', () => press_outside(document.body)]
	])('is shown exactly while open: %s alone does not hide it', async (_name, dismiss) => {
		for (const is_switching of [true, false]) {
			const props = unsaved({ is_switching });
			await screen.findByRole('dialog');
			await dismiss();
			await new Promise((resolve) => setTimeout(resolve, 50));
			expect(props.on_cancel).toHaveBeenCalledTimes(is_switching ? 0 : 1);
			expect(screen.getByRole('dialog')).toBeInTheDocument();
			cleanup();
		}
	});
});

describe('VaultDashboard', () => {
	function dashboard(overrides: Record<string, unknown> = {}) {
		const props = {
			open: true,
			vault_name: 'Work',
			vault_path: '/home/me/Work',
			stats_status: 'ready' as DashboardStatsStatus,
			note_count: 1,
			folder_count: 4,
			recent_files: [],
			created_at: Date.UTC(2023, 0, 5, 12),
			last_opened_at: null,
			is_available: true,
			on_open_change: vi.fn(),
			on_open_note: vi.fn(),
			on_reveal_path: vi.fn(),
			on_new_note: vi.fn(),
			on_search_vault: vi.fn(),
			on_open_recent: vi.fn(),
			on_view_all_tags: vi.fn(),
			...overrides
		};
		render(VaultDashboard, { props });
		return props;
	}

	const stat = (name: string) => document.querySelector(`[data-stat="${name}"]`);

	it.each([
		['loading', 1, '—', 'documents'],
		['idle', 1, '—', 'documents'],
		['ready', 1, '1', 'document'],
		['ready', 7, '7', 'documents'],
		['error', null, '—', 'documents']
	])('with statistics %s and %s notes shows %s %s', async (stats_status, note_count, value, label) => {
		dashboard({ stats_status, note_count });
		await screen.findByRole('dialog');
		expect(stat('documents')).toHaveTextContent(`${value} ${label}`);
	});

	it('tells the vault info, with dates and status', async () => {
		dashboard({ is_available: false });
		const dialog = await screen.findByRole('dialog', { name: 'Work' });
		expect(within(dialog).getByText('Dashboard overview')).toBeInTheDocument();
		expect(stat('folders')).toHaveTextContent('4 folders');
		const created = new Date(Date.UTC(2023, 0, 5, 12)).toLocaleDateString(undefined, {
			year: 'numeric',
			month: 'short',
			day: 'numeric'
		});
		expect(within(dialog).getByText(created)).toBeInTheDocument();
		expect(within(dialog).getByText('Unavailable')).toBeInTheDocument();
		expect(within(dialog).getByRole('button', { name: 'Open Containing Folder' })).toBeDisabled();
		expect(within(dialog).getByRole('button', { name: 'View All Tags' })).toBeDisabled();
	});

	it.each([
		['New Document', 'on_new_note', []],
		['Search Vault', 'on_search_vault', []],
		['Open Recent', 'on_open_recent', []],
		['Open Containing Folder', 'on_reveal_path', ['/home/me/Work']]
	] as const)('%s runs its callback and closes', async (name, callback, args) => {
		const props = dashboard();
		await fireEvent.click(await screen.findByRole('button', { name }));
		expect(props[callback]).toHaveBeenCalledWith(...args);
		expect(props.on_open_change).toHaveBeenCalledWith(false);
	});

	it('calls a vault without a name "Vault" and leaves out the info without a path', async () => {
		dashboard({ vault_name: '', vault_path: null });
		expect(await screen.findByRole('heading', { name: 'Vault' })).toBeInTheDocument();
		expect(screen.queryByText('Vault Info')).toBeNull();
		expect(screen.queryByRole('button', { name: 'Open Containing Folder' })).toBeNull();
	});
});
