import { fireEvent, render, screen } from '@testing-library/svelte';
import { afterEach, describe, expect, it, vi } from 'vitest';
import FindInFileBar from './find_in_file_bar.svelte';

const match = (column: number) => ({ line: 1, column });

function show(props: Record<string, unknown> = {}) {
	const callbacks = { on_query_change: vi.fn(), on_next: vi.fn(), on_prev: vi.fn(), on_close: vi.fn() };
	const view = render(FindInFileBar, {
		props: { open: true, query: '', selected_match_index: 0, matches: [], ...callbacks, ...props }
	});
	return { ...callbacks, ...view };
}

const input = () => screen.getByPlaceholderText('Find in file...') as HTMLInputElement;
const count = () => document.querySelector('.FindInFileBar__count')?.textContent ?? null;
const button = (name: string) => screen.getByRole('button', { name }) as HTMLButtonElement;

describe('FindInFileBar', () => {
	afterEach(() => {
		document.body.innerHTML = '';
	});

	it('shows nothing while closed', () => {
		show({ open: false, query: 'x' });
		expect(document.querySelector('.FindInFileBar')).toBeNull();
	});

	it.each([
		['the current match of the total', 'cat', 2, [match(1), match(5), match(9)], '3 of 3', false],
		['"No results" for a query that finds nothing', 'dog', 0, [], 'No results', true],
		['no count for a blank query', '   ', 0, [], null, true],
		['no count before anything is typed', '', 0, [], null, true]
	])('counts: %s', (_name, query, selected_match_index, matches, text, disabled) => {
		show({ query, selected_match_index, matches });
		expect(count()).toBe(text);
		expect(input().value).toBe(query);
		expect(button('Previous match').disabled).toBe(disabled);
		expect(button('Next match').disabled).toBe(disabled);
	});

	it('takes the focus as it opens and passes on what is typed', async () => {
		const { on_query_change } = show();
		expect(document.activeElement).toBe(input());
		await fireEvent.input(input(), { target: { value: 'ab' } });
		expect(on_query_change).toHaveBeenCalledWith('ab');
	});

	it('steps with Enter and Shift+Enter, closes with Escape, and suppresses their default', () => {
		const { on_next, on_prev, on_close } = show({ query: 'a', matches: [match(1), match(2)] });
		const keys: [string, boolean][] = [
			['Enter', false],
			['Enter', true],
			['Escape', false]
		];
		const prevented = keys.map(([key, shiftKey]) => {
			const event = new KeyboardEvent('keydown', { key, shiftKey, bubbles: true, cancelable: true });
			input().dispatchEvent(event);
			return event.defaultPrevented;
		});
		expect(prevented).toEqual([true, true, true]);
		expect([on_next.mock.calls.length, on_prev.mock.calls.length, on_close.mock.calls.length]).toEqual([1, 1, 1]);
	});

	it('runs the buttons', async () => {
		const { on_next, on_prev, on_close } = show({ query: 'a', matches: [match(1)] });
		await fireEvent.click(button('Next match'));
		await fireEvent.click(button('Previous match'));
		await fireEvent.click(button('Close find in file'));
		expect([on_next.mock.calls.length, on_prev.mock.calls.length, on_close.mock.calls.length]).toEqual([1, 1, 1]);
	});
});
