import { fireEvent, render, screen } from '@testing-library/svelte';
import { describe, expect, it, vi } from 'vitest';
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

	it('tells how long ago the note was saved', () => {
		const now = Date.now();
		const { container, unmount } = render(StatusBar, { props: props({ last_saved_at: now - 30_000 }) });
		expect(item(container, 'saved')?.textContent).toBe('Saved just now');
		unmount();
		const later = render(StatusBar, { props: props({ last_saved_at: now - 90 * 60_000 }) });
		expect(item(later.container, 'saved')?.textContent).toBe('Saved 1h ago');
	});
});
