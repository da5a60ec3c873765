import { fireEvent, render, screen, within } from '@testing-library/svelte';
import { tick } from 'svelte';
import { afterEach, describe, expect, it, vi } from 'vitest';
import RecentFiles from './recent_files.svelte';
import type { RecentFileEntry, RecentFileMatch } from './recent_files_types';

const NOW = Date.UTC(2026, 0, 10, 12);
const entries: RecentFileEntry[] = Array.from({ length: 25 }, (_, index) => ({
	path: `/v/notes/note-${index}.md`,
	title: index === 0 ? 'First' : '',
	last_visited_at: NOW - index * 3_600_000
}));

function view(props: Record<string, unknown> = {}) {
	const callbacks = { on_open: vi.fn(), on_more: vi.fn() };
	const result = render(RecentFiles, { props: { entries, ...callbacks, ...props } });
	const rows = () => [...result.container.querySelectorAll('.RecentFiles__item')] as HTMLElement[];
	return { ...result, ...callbacks, rows };
}

const search = () => screen.getByRole('textbox', { name: 'Search recent files' });

describe('RecentFiles', () => {
	afterEach(() => vi.useRealTimers());

	it('shows the first ten rows with their titles, folders and times, and the rest behind More', async () => {
		vi.useFakeTimers({ now: NOW, toFake: ['Date'] });
		const { rows, on_more, on_open } = view({ root_path: '/v' });
		expect(rows()).toHaveLength(10);
		expect(within(rows()[0]).getByText('First')).toBeInTheDocument();
		expect(within(rows()[1]).getByText('note-1')).toBeInTheDocument();
		expect(rows()[1].querySelector('.RecentFiles__location')?.textContent).toBe('notes');
		expect(rows()[0].querySelector('.RecentFiles__item-time')?.textContent).toBe('just now');
		expect(rows()[2].querySelector('.RecentFiles__item-time')?.textContent).toBe('2h ago');
		expect(rows()[1]).toHaveAttribute('title', '/v/notes/note-1.md');
		const more = screen.getByRole('button', { name: /More/ });
		expect(within(more).getByText('15')).toHaveClass('RecentFiles__more-count');
		await fireEvent.click(more);
		expect(on_more).toHaveBeenCalledWith('');
		await fireEvent.click(rows()[3]);
		expect(on_open).toHaveBeenCalledWith('/v/notes/note-3.md');
		expect(screen.queryByRole('textbox')).toBeNull(); /* not searchable without on_query_change */
	});

	it('says so when there is nothing yet, or nothing that matches', async () => {
		view({ entries: [] });
		expect(
			screen.getByText('No recent files yet. A file is remembered once you spend a few seconds in it or edit it.')
		).toBeInTheDocument();
		document.body.innerHTML = '';
		view({ on_query_change: vi.fn(), search_results: [] });
		await fireEvent.input(search(), { target: { value: 'zzz' } });
		expect(screen.getByText('No recent files match your search')).toBeInTheDocument();
	});

	it('hands the query on after 40 ms of quiet, a blank one at once', async () => {
		vi.useFakeTimers();
		const on_query_change = vi.fn();
		view({ on_query_change });
		await fireEvent.input(search(), { target: { value: 'no' } });
		vi.advanceTimersByTime(20);
		await fireEvent.input(search(), { target: { value: 'not' } });
		vi.advanceTimersByTime(39);
		expect(on_query_change).not.toHaveBeenCalled();
		vi.advanceTimersByTime(1);
		expect(on_query_change.mock.calls).toEqual([['not']]);
		await fireEvent.input(search(), { target: { value: '  ' } });
		expect(on_query_change.mock.calls.at(-1)).toEqual(['']);
	});

	it('shows the matches with their highlighted characters and walks them with the keys', async () => {
		const matches: RecentFileMatch[] = [
			{ entry: entries[4], hit: { path: entries[4].path, name_offset: 9, score: 9, match_indices: [9, 10, 11] } },
			{ entry: entries[7], hit: { path: entries[7].path, name_offset: 9, score: 5, match_indices: [1] } }
		];
		const { rows, on_open, rerender } = view({ on_query_change: vi.fn() });
		await fireEvent.input(search(), { target: { value: 'not' } });
		await rerender({ search_results: matches });
		expect(rows()).toHaveLength(2);
		const first = rows()[0];
		expect(first.querySelector('.RecentFiles__location-name')?.textContent).toBe('note-4.md');
		expect(first.querySelector('.RecentFiles__location-dir')?.textContent).toBe('/v/notes/');
		expect([...first.querySelectorAll('.RecentFiles__match')].map((node) => node.textContent)).toEqual(['not']);
		expect(first).toHaveClass('RecentFiles__item--highlighted');

		await fireEvent.keyDown(search(), { key: 'ArrowUp' });
		expect(rows()[1]).toHaveClass('RecentFiles__item--highlighted');
		await fireEvent.keyDown(search(), { key: 'ArrowDown' });
		await fireEvent.keyDown(search(), { key: 'Enter' });
		expect(on_open).toHaveBeenCalledWith(entries[4].path);
	});

	it('clears its query with Escape, keeping the key to itself, and says so when it goes away', async () => {
		const on_query_change = vi.fn();
		const outer = vi.fn();
		const { unmount } = view({ on_query_change });
		document.addEventListener('keydown', outer);
		await fireEvent.input(search(), { target: { value: 'x' } });
		await fireEvent.keyDown(search(), { key: 'Escape' });
		await tick();
		expect(search()).toHaveValue('');
		expect(search()).toHaveFocus();
		expect(on_query_change.mock.calls.at(-1)).toEqual(['']);
		expect(outer).not.toHaveBeenCalled();
		await fireEvent.input(search(), { target: { value: 'y' } });
		on_query_change.mockClear();
		unmount();
		expect(on_query_change.mock.calls).toEqual([['']]);
		document.removeEventListener('keydown', outer);
	});
});
