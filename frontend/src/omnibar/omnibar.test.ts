import { fireEvent, render, screen } from '@testing-library/svelte';
import { flushSync, tick } from 'svelte';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { ACTION_IDS } from '../core/action_ids';
import type { OmnibarMode } from '../core/ui_dialogs';
import { DEFAULT_HOTKEYS } from '../hotkeys';
import type { RecentFileEntry } from '../recent_files/recent_files_types';
import { PALETTE_COMMANDS } from '../search/palette_commands';
import type { FileSearchHit } from '../search/search_types';
import { next_task } from '$shared/timing';
import Omnibar from './omnibar.svelte';

const entry = (path: string, title = ''): RecentFileEntry => ({ path, title, last_visited_at: 1 });

function show(props: Record<string, unknown> = {}) {
	const callbacks = {
		on_open_change: vi.fn(),
		on_query_change: vi.fn(),
		on_selected_index_change: vi.fn(),
		on_confirm: vi.fn()
	};
	const view = render(Omnibar, {
		props: {
			open: true,
			query: '',
			mode: 'command' as OmnibarMode,
			selected_index: 0,
			items: [],
			file_results: [],
			file_search_error: null,
			recent_files: [],
			recent_file_results: [],
			recent_command_ids: [],
			commands: PALETTE_COMMANDS,
			has_vault: true,
			hotkeys_config: { bindings: DEFAULT_HOTKEYS },
			...callbacks,
			...props
		}
	});
	return { ...callbacks, ...view };
}

// Hits n0.md, n1.md, … best first, each matching its first letter.
const numbered_hits = (count: number): FileSearchHit[] =>
	Array.from({ length: count }, (_, index) => ({
		path: `n${index}.md`,
		name_offset: 0,
		score: count - index,
		match_indices: [0]
	}));

const rows = () => screen.queryAllByRole('option');
const press = (key: string) => {
	const event = new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true });
	window.dispatchEvent(event);
	return event;
};

// The first render in a file pays for loading the dialog's modules, slow on a busy machine.
describe('Omnibar', { timeout: 20_000 }, () => {
	afterEach(() => {
		document.body.innerHTML = '';
	});

	it.each([
		['command', '', {}, 'No recent files'],
		['file', '', {}, 'Type to search vault files'],
		['recent', '', {}, 'No recent files yet. A file is remembered once you spend a few seconds in it or edit it.'],
		['file', 'plan', {}, 'No results found'],
		['recent', 'plan', {}, 'No results found'],
		['command', 'zzz', {}, 'No results found'],
		['file', 'plan', { has_vault: false }, 'No results found'],
		['file', 'plan', { file_search_error: 'vault not found' }, 'Search failed: vault not found']
	] as const)('in %s mode with "%s" and %o says "%s"', async (mode, query, extra, text) => {
		show({ mode, query, commands: [], ...extra });
		expect(await screen.findByText(text)).toBeInTheDocument();
		expect(rows()).toEqual([]);
	});

	it.each([
		['command', 'Search commands and settings', false],
		['file', "Search files \u2014 'exact ^prefix suffix$ !invert a | b", true],
		['recent', "Search recent files \u2014 'exact ^prefix suffix$ !invert a | b", true]
	] as const)('in %s mode asks "%s" and names the fzf syntax: %s', async (mode, placeholder, fzf) => {
		show({ mode });
		const input = await screen.findByPlaceholderText(placeholder);
		expect(document.activeElement).toBe(input);
		expect(input).toHaveAttribute('spellcheck', 'false');
		const footer = document.querySelector('.Omnibar__footer')!;
		expect(footer).toHaveTextContent(fzf ? '↑↓ to navigate · ↵ to open · fzf syntax' : '↑↓ to navigate · ↵ to open');
		if (!fzf) expect(footer).not.toHaveTextContent('fzf');
	});

	it("leaves the page's body as it is while open: restyling it would restyle a long note's every block", async () => {
		show({ mode: 'file' });
		await screen.findByPlaceholderText(/^Search files/);
		await next_task();
		await tick();
		expect(document.body.style.pointerEvents).toBe('');
		expect(document.body.style.overflow).toBe('');
		expect(document.body.style.getPropertyValue('--scrollbar-width')).toBe('');
	});

	it('lists recent files under Recent, then the commands with the recently run ones first', async () => {
		const recent = Array.from({ length: 12 }, (_, index) => entry(`/v/n${index}.md`, index === 0 ? 'First' : ''));
		show({ recent_files: recent, recent_command_ids: ['zoom_out', 'gone', 'new_window'] });
		await screen.findAllByRole('option');
		const ids = rows().map((row) => row.id);
		expect(ids.slice(0, 10)).toEqual(recent.slice(0, 10).map((file) => `omni-recent-${file.path}`));
		expect(ids.slice(10, 13)).toEqual(['omni-cmd-zoom_out', 'omni-cmd-new_window', 'omni-cmd-create_new_note']);
		expect(ids).toHaveLength(10 + 18);
		const headers = [...document.querySelectorAll('.Omnibar__header')].map((header) => header.textContent?.trim());
		expect(headers).toEqual(['Recent', 'Commands']);
		expect(rows()[0]).toHaveTextContent('First');
		expect(rows()[1]).toHaveAttribute('title', '/v/n1.md');
		// A command shows the first key of its action's binding.
		const search_files = document.getElementById('omni-cmd-search_files')!;
		expect(search_files.querySelector('.HotkeyKeys')).toHaveTextContent('Ctrl+P');
		expect(DEFAULT_HOTKEYS.find((binding) => binding.action_id === ACTION_IDS.omnibar_open)?.keys[0]).toBe(
			'CmdOrCtrl+P'
		);
	});

	it('highlights the matched letters of each hit, its name before its folder', async () => {
		const hits: FileSearchHit[] = [
			{ path: 'notes/2024/plan.md', name_offset: 11, score: 9, match_indices: [0, 11, 12, 13, 14] },
			{ path: 'caf\u00e9/\u{1F600} x.md', name_offset: 5, score: 5, match_indices: [5, 6] }
		];
		show({ mode: 'file', query: 'nplan', file_results: hits });
		await screen.findAllByRole('option');
		const marks = (row: Element) => [...row.querySelectorAll('mark')].map((mark) => mark.textContent);
		const [plan, emoji] = rows();
		expect(plan.id).toBe('omni-file-notes/2024/plan.md');
		expect(plan.querySelector('.Omnibar__name')).toHaveTextContent('plan.md');
		expect(plan.querySelector('.Omnibar__dir')).toHaveTextContent('notes/2024/');
		expect(marks(plan)).toEqual(['plan', 'n']);
		expect(marks(emoji)).toEqual(['\u{1F600}']);
	});

	it('paints the first rows of many hits at once and the rest a frame later, the selected one always', async () => {
		const many = numbered_hits(50);
		const view = show({ mode: 'file', query: 'n', file_results: many });
		expect(rows()).toHaveLength(12);
		// Not in the frame that paints the first rows: in the task after it.
		await new Promise((resolve) => requestAnimationFrame(resolve));
		flushSync();
		expect(rows()).toHaveLength(12);
		await next_task();
		flushSync();
		expect(rows()).toHaveLength(50);
		await view.rerender({ file_results: many.slice().reverse(), selected_index: 30 });
		expect(rows()).toHaveLength(31);
		expect(rows()[30].getAttribute('aria-selected')).toBe('true');
	});

	it('scrolls the selected row into view, but not a first row with the list at its top', async () => {
		const scroll = vi.fn();
		Element.prototype.scrollIntoView = scroll;
		try {
			const hits = numbered_hits(8);
			const view = show({ mode: 'file', query: 'n', file_results: hits });
			await tick();
			await view.rerender({ file_results: hits.slice().reverse() });
			await tick();
			expect(scroll).not.toHaveBeenCalled();
			await view.rerender({ selected_index: 5 });
			await tick();
			expect(scroll).toHaveBeenCalledTimes(1);
			expect(scroll.mock.contexts[0]).toBe(rows()[5]);
			// Once the list has scrolled, a new first row is brought back into view.
			const list = screen.getByRole('listbox');
			list.scrollTop = 40;
			await fireEvent.scroll(list);
			await view.rerender({ selected_index: 0, file_results: hits });
			await tick();
			expect(scroll).toHaveBeenCalledTimes(2);
		} finally {
			delete (Element.prototype as Partial<Element>).scrollIntoView;
		}
	});

	it('walks the rows with the arrows, both ways round, confirms with Enter and closes with Escape', async () => {
		const { on_selected_index_change, on_confirm, on_open_change, rerender } = show({
			mode: 'recent',
			recent_files: [entry('/a.md'), entry('/b.md'), entry('/c.md')],
			selected_index: 2
		});
		await screen.findAllByRole('option');
		expect(rows()[2]).toHaveAttribute('aria-selected', 'true');
		expect(rows()[2]).toHaveClass('Omnibar__item--selected');
		expect(screen.getByRole('listbox')).toHaveAttribute('aria-activedescendant', 'omni-recent-/c.md');
		expect(press('ArrowDown').defaultPrevented).toBe(true);
		expect(on_selected_index_change).toHaveBeenLastCalledWith(0);
		await rerender({ selected_index: 0 });
		press('ArrowUp');
		expect(on_selected_index_change).toHaveBeenLastCalledWith(2);
		expect(press('Enter').defaultPrevented).toBe(true);
		expect(on_confirm).toHaveBeenCalledWith({ kind: 'recent_file', entry: entry('/a.md'), hit: null });
		press('Escape');
		expect(on_open_change).toHaveBeenCalledWith(false);

		await rerender({ recent_files: [] });
		press('ArrowDown');
		press('Enter');
		expect(on_selected_index_change).toHaveBeenCalledTimes(2);
		expect(on_confirm).toHaveBeenCalledTimes(1);
	});

	it('selects a row under the pointer only once the pointer has moved, and confirms a clicked one', async () => {
		const { on_selected_index_change, on_confirm } = show({ commands: PALETTE_COMMANDS.slice(0, 3) });
		await screen.findAllByRole('option');
		await fireEvent.pointerEnter(rows()[1]);
		expect(on_selected_index_change).not.toHaveBeenCalled();
		await fireEvent.pointerMove(screen.getByRole('listbox'));
		await fireEvent.pointerEnter(rows()[1]);
		expect(on_selected_index_change).toHaveBeenCalledWith(1);
		await fireEvent.click(rows()[2]);
		expect(on_confirm).toHaveBeenCalledWith({ kind: 'command', command: PALETTE_COMMANDS[2], score: 0 });
	});

	it('hands every keystroke of the box on', async () => {
		const { on_query_change } = show({ mode: 'file' });
		const input = await screen.findByRole('combobox');
		await fireEvent.input(input, { target: { value: 'pl' } });
		flushSync();
		expect(on_query_change).toHaveBeenCalledWith('pl');
	});
});
