import { fireEvent, render, screen } from '@testing-library/svelte';
import { flushSync } from 'svelte';
import { describe, expect, it, vi } from 'vitest';
import type { HeadingEntry } from '../editor/editor_types';
import Outline from './outline.svelte';
import { OutlineService } from './outline_service';
import { OutlineStore } from './outline_store.svelte';
import { outline_refresh_reactor } from './outline_refresh_reactor.svelte';
import { active_heading_index, heading_depth, heading_label, next_row, outline_status } from './outline_model';
import { EditorStore } from '../editor/editor_store.svelte';

const headings: HeadingEntry[] = [
	{ index: 0, level: 2, text: 'Intro', pos: 0 },
	{ index: 1, level: 3, text: 'Detail', pos: 20 },
	{ index: 2, level: 2, text: '   ', pos: 40 }
];

describe('outline model', () => {
	it('measures depth from the shallowest level and finds the heading before the caret', () => {
		expect(headings.map((h) => heading_depth(headings, h))).toEqual([0, 1, 0]);
		expect(active_heading_index(headings, null)).toBeNull();
		expect(active_heading_index(headings, 25)).toBe(1);
		expect(active_heading_index(headings, 40)).toBe(2);
		expect(heading_label('   ')).toBe('Untitled heading');
		expect(outline_status(null, null)).toBe('no_note');
		expect(outline_status('a.md', 'b.md')).toBe('reading');
		expect(outline_status('a.md', 'a.md')).toBe('ready');
	});

	it('moves the focused row by the arrow keys, Home and End', () => {
		expect(next_row('ArrowDown', null, 1, 3)).toBe(1);
		expect(next_row('ArrowDown', null, null, 3)).toBe(0);
		expect(next_row('ArrowDown', 2, 1, 3)).toBe(2);
		expect(next_row('ArrowUp', 0, 1, 3)).toBe(0);
		expect(next_row('End', 0, null, 3)).toBe(2);
		expect(next_row('Home', 2, null, 3)).toBe(0);
		expect(next_row('x', 0, null, 3)).toBeNull();
	});
});

describe('Outline view', () => {
	it('shows the status messages', () => {
		const base = { headings: [], caret: null, on_select: vi.fn() };
		const { rerender } = render(Outline, { props: { ...base, status: 'no_note' as const } });
		expect(screen.getByText('Open a document to see its outline.')).toBeInTheDocument();
		rerender({ ...base, status: 'reading' });
		expect(screen.getByText('Reading the outline…')).toBeInTheDocument();
		rerender({ ...base, status: 'ready' });
		expect(screen.getByText('This document has no headings.')).toBeInTheDocument();
	});

	it('lists the headings as a tree, marks the active one and selects on click', async () => {
		// The list measures its box to know how many rows to draw.
		vi.spyOn(HTMLElement.prototype, 'clientHeight', 'get').mockReturnValue(600);
		vi.spyOn(HTMLElement.prototype, 'clientWidth', 'get').mockReturnValue(240);
		const on_select = vi.fn();
		render(Outline, { props: { headings, status: 'ready', caret: 25, on_select } });
		expect(screen.getByRole('tree', { name: 'Document outline' })).toBeInTheDocument();
		const rows = screen.getAllByRole('treeitem');
		expect(rows.length).toBeGreaterThan(0);
		const detail = rows.find((row) => row.textContent?.includes('Detail'));
		expect(detail?.classList.contains('Outline__item--active')).toBe(true);
		expect(detail?.getAttribute('aria-level')).toBe('2');
		await fireEvent.click(detail!);
		expect(on_select).toHaveBeenCalledWith(headings[1]);
		vi.restoreAllMocks();
	});
});

describe('outline refresh', () => {
	it('refreshes at once for a new note and 200 ms after edits, only while the outline shows', () => {
		vi.useFakeTimers();
		try {
			const ui_store = $state({ sidebar_open: true, sidebar_view: 'explorer' });
			const editor_store = new EditorStore();
			const outline_service = { refresh: vi.fn() };
			const stop = outline_refresh_reactor({ ui_store, editor_store, outline_service });
			const note = {
				meta: { id: 'a.md', path: 'a.md', name: 'a', title: 'a', mtime_ms: 1, size_bytes: 1 },
				markdown: '# A',
				buffer_id: 'a.md',
				is_dirty: false
			};
			editor_store.set_open_note(note);
			flushSync();
			expect(outline_service.refresh).not.toHaveBeenCalled();
			ui_store.sidebar_view = 'outline';
			flushSync();
			expect(outline_service.refresh).toHaveBeenCalledTimes(1);
			editor_store.set_markdown('a.md', '# AB');
			flushSync();
			editor_store.set_markdown('a.md', '# ABC');
			flushSync();
			vi.advanceTimersByTime(199);
			expect(outline_service.refresh).toHaveBeenCalledTimes(1);
			vi.advanceTimersByTime(1);
			expect(outline_service.refresh).toHaveBeenCalledTimes(2);
			stop();
		} finally {
			vi.useRealTimers();
		}
	});

	it('fills and clears the store from the editor’s headings', () => {
		const store = new OutlineStore();
		const editor = { list_headings: vi.fn(() => ({ note_path: 'a.md' as string | null, headings })) };
		const service = new OutlineService(editor, store);
		service.refresh();
		const first = store.headings;
		service.refresh();
		expect(store.headings).toBe(first);
		editor.list_headings.mockReturnValue({ note_path: null, headings: [] });
		service.refresh();
		expect(store.note_path).toBeNull();
		expect(store.headings).toEqual([]);
	});
});
