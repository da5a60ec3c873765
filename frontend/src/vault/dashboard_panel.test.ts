import { fireEvent, render, screen } from '@testing-library/svelte';
import { describe, expect, it, vi } from 'vitest';
import DashboardPanel from './dashboard_panel.svelte';
import type { DashboardStatsStatus } from './vault_types';

function panel(overrides: Record<string, unknown> = {}) {
	const props = {
		stats_status: 'ready' as DashboardStatsStatus,
		note_count: 12,
		folder_count: null,
		recent_files: [],
		vault_name: 'Work',
		vault_path: '/home/me/Work',
		on_note_click: vi.fn(),
		on_search_recent: vi.fn(),
		on_new_note: vi.fn(),
		on_search: vi.fn(),
		on_reveal_path: vi.fn(),
		...overrides
	};
	const view = render(DashboardPanel, { props });
	const card = (name: string) => view.container.querySelector(`[data-stat="${name}"] .DashboardPanel__card-value`);
	return { ...view, props, card };
}

describe('DashboardPanel', () => {
	it('shows the counts once they arrived, a dash for a missing one', async () => {
		const { card, rerender } = panel();
		expect(card('documents')).toHaveTextContent('12');
		expect(card('folders')).toHaveTextContent('—');
		await rerender({ stats_status: 'loading' });
		expect(card('documents')).toHaveTextContent('—');
	});

	it('runs its quick actions and tells the vault it shows', async () => {
		const { props } = panel();
		await fireEvent.click(screen.getByRole('button', { name: 'New Document' }));
		await fireEvent.click(screen.getByRole('button', { name: 'Search Vault' }));
		expect(screen.getByRole('button', { name: 'View Tags' })).toBeDisabled();
		expect([props.on_new_note, props.on_search].map((spy) => spy.mock.calls.length)).toEqual([1, 1]);
		expect(screen.getByText('/home/me/Work')).toHaveClass('DashboardPanel__info-value--mono');
	});
});
