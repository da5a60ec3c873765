import { fireEvent, render, screen, within } from '@testing-library/svelte';
import { tick } from 'svelte';
import { describe, expect, it, vi } from 'vitest';
import { days_ago, test_vault } from '../testing/vault_fixtures';
import VaultPanel from './vault_panel.svelte';
import type { Vault } from './vault_types';

const five = ['a', 'b', 'c', 'd', 'e'].map((id, index) => test_vault(id, { last_opened_at: days_ago(index) }));

function panel(props: Partial<Record<string, unknown>> & { recent_vaults?: Vault[] } = {}) {
	const callbacks = {
		on_choose_vault_dir: vi.fn(),
		on_select_vault: vi.fn(),
		on_toggle_pin_vault: vi.fn(),
		on_remove_vault: vi.fn()
	};
	const result = render(VaultPanel, {
		props: { recent_vaults: five, pinned_vault_ids: [], current_vault_id: null, ...callbacks, ...props }
	});
	const rows = () => [...result.container.querySelectorAll('.VaultPanel__vault-item')] as HTMLElement[];
	const row_ids = () => rows().map((row) => row.dataset.vaultId);
	const row = (id: string) => rows().find((entry) => entry.dataset.vaultId === id) as HTMLElement;
	return { ...result, ...callbacks, rows, row_ids, row };
}

const search = () => screen.getByRole('textbox', { name: 'Search vaults' });

describe('VaultPanel in the launcher', () => {
	it('shows the pins, a divider and one recent vault, with the rest behind More', async () => {
		const { container, row_ids } = panel({ pinned_vault_ids: ['d', 'e'] });
		expect(row_ids()).toEqual(['d', 'e', 'a']);
		expect(container.querySelectorAll('.VaultPanel__divider')).toHaveLength(1);
		expect(screen.getByRole('region', { name: 'Pinned' })).toBeInTheDocument();
		const more = screen.getByRole('button', { name: /More/ });
		expect(within(more).getByText('2')).toHaveClass('VaultPanel__more-count');
		expect(screen.queryByRole('textbox')).toBeNull();

		await fireEvent.click(more);
		await tick();
		expect(row_ids()).toEqual(['d', 'e', 'a', 'b', 'c']);
		expect(search()).toHaveFocus();
		expect(screen.queryByRole('button', { name: /More/ })).toBeNull();
	});

	it('hands each row button its vault and keeps row clicks to themselves', async () => {
		const on_reveal_path = vi.fn();
		const view = panel({ pinned_vault_ids: ['b'], on_reveal_path });
		const row = view.row('b');
		await fireEvent.click(within(row).getByRole('button', { name: /^b/ }));
		await fireEvent.click(within(row).getByRole('button', { name: 'Unpin vault' }));
		await fireEvent.click(within(row).getByRole('button', { name: 'Remove vault from list' }));
		await fireEvent.click(within(row).getByRole('button', { name: 'Open Containing Folder' }));
		await fireEvent.click(within(view.row('a')).getByRole('button', { name: 'Pin vault' }));
		expect(view.on_select_vault.mock.calls).toEqual([['b']]);
		expect(view.on_toggle_pin_vault.mock.calls).toEqual([['b'], ['a']]);
		expect(view.on_remove_vault.mock.calls).toEqual([['b']]);
		expect(on_reveal_path.mock.calls).toEqual([[test_vault('b').path]]);
	});

	it('disables the open vault, an unavailable vault and everything while loading', async () => {
		const gone = test_vault('gone', { is_available: false, note_count: null, last_opened_at: null });
		const view = panel({ recent_vaults: [five[0], gone], current_vault_id: 'a', on_reveal_path: vi.fn() });
		const open_row = view.row('a');
		expect(open_row).toHaveClass('VaultPanel__vault-item--active');
		expect(within(open_row).getByRole('button', { name: /^a/ })).toBeDisabled();
		expect(within(open_row).getByRole('button', { name: 'Remove vault from list' })).toBeDisabled();
		expect(open_row.querySelector('.VaultPanel__check-icon')).not.toBeNull();

		const gone_row = view.row('gone');
		expect(gone_row).toHaveClass('VaultPanel__vault-item--unavailable');
		expect(within(gone_row).getByText('Unavailable')).toBeInTheDocument();
		expect(gone_row.querySelector('.VaultPanel__vault-meta')).toHaveTextContent('Opened --·-- documents');
		expect(within(gone_row).getByRole('button', { name: /^gone/ })).toBeDisabled();
		expect(within(gone_row).getByRole('button', { name: 'Open Containing Folder' })).toBeDisabled();
		expect(within(gone_row).getByRole('button', { name: 'Pin vault' })).toBeEnabled();

		// Revealing a folder starts no change, so it stays available while one runs.
		await view.rerender({ is_loading: true });
		const enabled = [...view.container.querySelectorAll('button')].filter((button) => !button.disabled);
		expect(enabled.map((button) => button.getAttribute('aria-label'))).toEqual(['Open Containing Folder']);
	});

	it('offers the actions it was given, each once', async () => {
		const on_new_file = vi.fn();
		const on_open_file = vi.fn();
		const view = panel({ on_new_file, on_open_file });
		await fireEvent.click(screen.getByRole('button', { name: 'Choose Vault Directory' }));
		await fireEvent.click(screen.getByRole('button', { name: 'New File' }));
		await fireEvent.click(screen.getByRole('button', { name: 'Open File' }));
		expect([view.on_choose_vault_dir, on_new_file, on_open_file].map((spy) => spy.mock.calls.length)).toEqual([
			1, 1, 1
		]);

		await view.rerender({ hide_choose_vault_button: true });
		expect(screen.queryByRole('button', { name: 'Choose Vault Directory' })).toBeNull();
	});

	it('shows the error and the empty state', () => {
		panel({ recent_vaults: [], error: 'vault unavailable at path: /x' });
		expect(screen.getByRole('alert')).toHaveTextContent('vault unavailable at path: /x');
		expect(screen.getByText('No recent vaults')).toBeInTheDocument();
		expect(screen.getByText('Choose a vault directory to get started')).toBeInTheDocument();
	});

	it('collapses again on Escape in its search field, forgetting the query', async () => {
		const view = panel();
		await fireEvent.click(screen.getByRole('button', { name: /More/ }));
		await fireEvent.input(search(), { target: { value: 'zzz' } });
		expect(screen.getByText('No vaults match your search')).toBeInTheDocument();
		await fireEvent.keyDown(search(), { key: 'Escape' });
		expect(screen.queryByRole('textbox')).toBeNull();
		expect(view.row_ids()).toEqual(['a', 'b', 'c']);
	});

	it('lists the recent files above the vaults when it can open them, and filters and searches them', async () => {
		vi.useFakeTimers();
		const recent_files = [{ path: '/x/plan.md', title: '', last_visited_at: 0 }];
		const on_open_recent_file = vi.fn();
		const on_filter_recent_files = vi.fn();
		const on_search_recent_files = vi.fn();
		const recent_file_results = [
			{ entry: recent_files[0], hit: { path: '/x/plan.md', name_offset: 3, score: 9, match_indices: [3, 4] } }
		];
		const view = panel({
			recent_files,
			recent_file_results,
			on_open_recent_file,
			on_filter_recent_files,
			on_search_recent_files
		});
		const list = view.container.querySelector('.RecentFiles') as HTMLElement;
		await fireEvent.click(within(list).getByRole('button', { name: /plan/ }));
		expect(on_open_recent_file).toHaveBeenCalledWith('/x/plan.md');
		await fireEvent.input(screen.getByRole('textbox', { name: 'Search recent files' }), { target: { value: 'pl' } });
		vi.advanceTimersByTime(40);
		expect(on_filter_recent_files).toHaveBeenCalledWith('pl');
		await fireEvent.click(within(list).getByRole('button', { name: /More/ }));
		expect(on_search_recent_files).toHaveBeenCalledWith('pl');
		vi.useRealTimers();
	});
});

describe('VaultPanel in the dialog', () => {
	const dialog_panel = (props: Partial<Record<string, unknown>> = {}) => {
		const on_close = vi.fn();
		return { ...panel({ is_dialog: true, on_close, ...props }), on_close };
	};
	const highlighted = (container: HTMLElement) =>
		(container.querySelector('.VaultPanel__vault-item--highlighted') as HTMLElement | null)?.dataset.vaultId;

	it('starts expanded with the focus in its search field, under its title', () => {
		const { row_ids } = dialog_panel();
		expect(screen.getByRole('heading', { name: 'Select Vault' })).toBeInTheDocument();
		expect(screen.getByText('Choose a vault directory or select from recent vaults')).toBeInTheDocument();
		expect(search()).toHaveFocus();
		expect(row_ids()).toEqual(['a', 'b', 'c', 'd', 'e']);
	});

	it('moves the highlight with the arrows, wrapping, and opens it with Enter', async () => {
		const { container, on_select_vault } = dialog_panel();
		expect(highlighted(container)).toBe('a');
		await fireEvent.keyDown(search(), { key: 'ArrowUp' });
		expect(highlighted(container)).toBe('e');
		await fireEvent.keyDown(search(), { key: 'ArrowDown' });
		expect(highlighted(container)).toBe('a');
		await fireEvent.keyDown(search(), { key: 'ArrowDown' });
		await fireEvent.keyDown(search(), { key: 'Enter' });
		expect(on_select_vault.mock.calls).toEqual([['b']]);
	});

	it('filters as the user types, highlighting the best match', async () => {
		const notes = test_vault('notes', { name: 'notes', path: '/users/a/work/notes' });
		const { container, row_ids } = dialog_panel({ recent_vaults: [...five, notes] });
		await fireEvent.input(search(), { target: { value: 'not' } });
		expect(row_ids()).toEqual(['notes']);
		expect(highlighted(container)).toBe('notes');
	});

	it.each([
		['the open vault', { current_vault_id: 'a' }],
		['an unavailable vault', { recent_vaults: [test_vault('a', { is_available: false })] }],
		['anything while loading', { is_loading: true }]
	])('Enter on %s does nothing', async (_name, props) => {
		const { on_select_vault } = dialog_panel(props);
		await fireEvent.keyDown(search(), { key: 'Enter' });
		expect(on_select_vault).not.toHaveBeenCalled();
	});

	it('closes with Escape and with its close button', async () => {
		const { on_close } = dialog_panel();
		await fireEvent.keyDown(search(), { key: 'Escape' });
		await fireEvent.click(screen.getByRole('button', { name: 'Close' }));
		expect(on_close).toHaveBeenCalledTimes(2);
	});
});
