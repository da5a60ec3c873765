import { fireEvent, render, screen } from '@testing-library/svelte';
import { afterEach, describe, expect, it, vi } from 'vitest';
import StatusBar from './status_bar.svelte';

const props = (overrides: Record<string, unknown> = {}) => ({
	cursor_info: { line: 3, column: 7, total_lines: 10, total_words: 42, anchor: 5, head: 5 },
	word_count: 42,
	line_count: 10,
	has_note: true,
	last_saved_at: null,
	vault_name: 'Work',
	zoom_percent: 100,
	on_vault_click: vi.fn(),
	on_info_click: vi.fn(),
	on_zoom_reset: vi.fn(),
	...overrides
});

const item = (container: HTMLElement, name: string) => container.querySelector(`[data-item="${name}"]`);

describe('StatusBar', () => {
	it('shows the caret, the counts and the vault, and no zoom at 100 %', () => {
		const { container } = render(StatusBar, { props: props() });
		expect(item(container, 'position')?.textContent).toBe('Ln 3, Col 7');
		expect(item(container, 'words')?.textContent).toBe('42 words');
		expect(item(container, 'lines')?.textContent).toBe('10 lines');
		expect(item(container, 'saved')).toBeNull();
		expect(item(container, 'zoom')).toBeNull();
		expect(screen.getByRole('button', { name: 'Switch vault' }).textContent).toContain('Work');
	});

	it.each([
		[0, '0 words', '0 lines'],
		[1, '1 word', '1 line'],
		[2, '2 words', '2 lines']
	])('counts %i in the singular only for one', (count, words, lines) => {
		const { container } = render(StatusBar, { props: props({ word_count: count, line_count: count }) });
		expect(item(container, 'words')?.textContent).toBe(words);
		expect(item(container, 'lines')?.textContent).toBe(lines);
	});

	it('shows dashes without a cursor, a note or a vault, and disables their buttons', () => {
		const { container } = render(StatusBar, { props: props({ cursor_info: null, has_note: false, vault_name: null }) });
		expect(item(container, 'position')?.textContent).toBe('Ln --, Col --');
		expect(item(container, 'words')?.textContent).toBe('-- words');
		expect(screen.getByRole('button', { name: 'Switch vault' })).toBeDisabled();
		expect(screen.getByRole('button', { name: 'Switch vault' }).textContent).toContain('--');
		expect(screen.getByRole('button', { name: 'Document details' })).toBeDisabled();
	});

	it('shows dashes for the counts of a note whose editor has not reported them yet (a large one being read)', () => {
		const { container } = render(StatusBar, { props: props({ cursor_info: null, word_count: 0, line_count: 0 }) });
		expect(item(container, 'position')?.textContent).toBe('Ln --, Col --');
		expect(item(container, 'words')?.textContent).toBe('-- words');
		expect(item(container, 'lines')?.textContent).toBe('-- lines');
		expect(screen.getByRole('button', { name: 'Document details' })).toBeEnabled();
	});

	it('offers a zoom reset away from 100 %', async () => {
		const on_zoom_reset = vi.fn();
		render(StatusBar, { props: props({ zoom_percent: 125, on_zoom_reset }) });
		const button = screen.getByRole('button', { name: 'Zoom 125%. Reset zoom to 100%' });
		expect(button.textContent).toBe('125%');
		expect(button.title).toBe('Reset zoom to 100%');
		await fireEvent.click(button);
		expect(on_zoom_reset).toHaveBeenCalled();
	});

	describe('follows the caret once it rests between keys, so that a key repaints the caret alone', () => {
		// The caret moved to a column (the count of words with it), or what the bar shows, at a time.
		type Step = [ms: number, column: number] | [ms: number, shown: string];
		const moved_to = (column: number) =>
			props({
				cursor_info: { line: 3, column, total_lines: 10, total_words: 43, anchor: column, head: column },
				word_count: 43
			});
		afterEach(() => vi.useRealTimers());

		it.each<[string, Step[]]>([
			[
				'a caret that rests',
				[
					[0, 8],
					[99, 'Ln 3, Col 7 / 42 words'],
					[100, 'Ln 3, Col 8 / 43 words']
				]
			],
			[
				'keys 50 ms apart, after the last',
				[
					[0, 8],
					[50, 9],
					[100, 10],
					[199, 'Ln 3, Col 7 / 42 words'],
					[200, 'Ln 3, Col 10 / 43 words']
				]
			],
			[
				'keys that never rest, at least once a second',
				[
					...Array.from({ length: 30 }, (_, i): Step => [i * 50, 8 + i]),
					[999, 'Ln 3, Col 7 / 42 words'],
					[1000, 'Ln 3, Col 27 / 43 words']
				]
			]
		])('%s', async (_, steps) => {
			vi.useFakeTimers();
			const { container, rerender } = render(StatusBar, { props: props() });
			let now = 0;
			for (const [ms, step] of [...steps].sort((a, b) => a[0] - b[0])) {
				await vi.advanceTimersByTimeAsync(ms - now);
				now = ms;
				if (typeof step === 'number') await rerender(moved_to(step));
				else
					expect(
						`${item(container, 'position')?.textContent} / ${item(container, 'words')?.textContent}`,
						`at ${ms} ms`
					).toBe(step);
			}
		});

		it('shows a caret that comes or goes at once', async () => {
			vi.useFakeTimers();
			const { container, rerender } = render(StatusBar, { props: props() });
			await rerender(props({ cursor_info: null }));
			expect(item(container, 'position')?.textContent).toBe('Ln --, Col --');
			await rerender(moved_to(2));
			expect(item(container, 'position')?.textContent).toBe('Ln 3, Col 2');
		});
	});

	it('tells how long ago the note was saved', () => {
		const now = Date.now();
		const { container, unmount } = render(StatusBar, { props: props({ last_saved_at: now - 30_000 }) });
		expect(item(container, 'saved')?.textContent).toBe('Saved just now');
		unmount();
		const later = render(StatusBar, { props: props({ last_saved_at: now - 90 * 60_000 }) });
		expect(item(later.container, 'saved')?.textContent).toBe('Saved 1h ago');
	});
});
