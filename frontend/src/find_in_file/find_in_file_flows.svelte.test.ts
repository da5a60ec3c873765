import { flushSync } from 'svelte';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ACTION_IDS, type ActionId } from '../core/action_ids';
import { ActionRegistry } from '../core/action_registry';
import { UiStore } from '../core/ui_store.svelte';
import { EditorStore } from '../editor/editor_store.svelte';
import type { OpenNote } from '../editor/editor_types';
import { SearchService } from '../search/search_service';
import { SearchStore } from '../search/search_store.svelte';
import { register_find_in_file_actions } from './find_in_file_actions';
import { FIND_HIGHLIGHT_DELAY_MS, find_state_reactor, in_file_matches_reactor } from './find_in_file_reactors.svelte';

const note = (path: string, markdown: string): OpenNote => ({
	meta: { id: path, path, name: path, title: path, mtime_ms: 1, size_bytes: markdown.length },
	markdown,
	buffer_id: path,
	is_dirty: false
});

/** The window's find-in-file bar: real stores, service, actions and reactors; the editor records. */
function find_bar() {
	const ui = new UiStore();
	const search_store = new SearchStore();
	const editor = new EditorStore();
	const registry = new ActionRegistry();
	const search = new SearchService({
		file_search_port: { search_files: async () => [] },
		search_store,
		has_action: () => true
	});
	const highlighted: [string, number][] = [];
	const editor_service = { update_find_state: (query: string, index: number) => void highlighted.push([query, index]) };
	register_find_in_file_actions({ registry, stores: { ui, search: search_store, editor }, services: { search } });
	const stops = [
		in_file_matches_reactor({ ui_store: ui, editor_store: editor, search_store, search_service: search }),
		find_state_reactor({ ui_store: ui, editor_service })
	];
	// A keystroke: the bar's state changes, the editor hears of a new query after the quiet time.
	const type = async (id: ActionId, ...args: unknown[]) => {
		await registry.execute(id, ...args);
		flushSync();
	};
	// An action and then the quiet time.
	const run = async (id: ActionId, ...args: unknown[]) => {
		await type(id, ...args);
		vi.advanceTimersByTime(FIND_HIGHLIGHT_DELAY_MS);
	};
	const shown = () => ({
		open: ui.find_in_file.open,
		query: ui.find_in_file.query,
		current: ui.find_in_file.selected_match_index,
		count: search_store.in_file_matches.length
	});
	return { ui, editor, search_store, highlighted, run, type, shown, stop: () => stops.forEach((stop) => stop()) };
}

let bar: ReturnType<typeof find_bar>;
beforeEach(() => vi.useFakeTimers());
afterEach(() => {
	bar?.stop();
	vi.useRealTimers();
});

describe('find in file', () => {
	it('counts the matches of a typed query and steps through them both ways, wrapping', async () => {
		bar = find_bar();
		bar.editor.set_open_note(note('a.md', 'cat and cat\nno dog\nCAT'));
		await bar.run(ACTION_IDS.find_in_file_toggle);
		await bar.run(ACTION_IDS.find_in_file_set_query, 'cat');
		expect(bar.shown()).toEqual({ open: true, query: 'cat', current: 0, count: 3 });
		expect(bar.search_store.in_file_matches).toEqual([
			{ line: 1, column: 1 },
			{ line: 1, column: 9 },
			{ line: 3, column: 1 }
		]);
		const steps: number[] = [];
		for (const id of [
			ACTION_IDS.find_in_file_next,
			ACTION_IDS.find_in_file_next,
			ACTION_IDS.find_in_file_next,
			ACTION_IDS.find_in_file_prev,
			ACTION_IDS.find_in_file_prev
		]) {
			await bar.run(id);
			steps.push(bar.ui.find_in_file.selected_match_index);
		}
		expect(steps).toEqual([1, 2, 0, 2, 1]);
		// The editor got every step, as typed.
		expect(bar.highlighted.at(-1)).toEqual(['cat', 1]);

		await bar.run(ACTION_IDS.find_in_file_set_query, 'ca');
		expect(bar.shown().current).toBe(0);
		await bar.run(ACTION_IDS.find_in_file_set_query, 'bird');
		await bar.run(ACTION_IDS.find_in_file_next);
		await bar.run(ACTION_IDS.find_in_file_prev);
		expect(bar.shown()).toEqual({ open: true, query: 'bird', current: 0, count: 0 });
	});

	it('hands the editor a new query after 40 ms of quiet, steps and clearing at once', async () => {
		bar = find_bar();
		bar.editor.set_open_note(note('a.md', 'word word'));
		flushSync();
		await bar.run(ACTION_IDS.find_in_file_open);
		for (const query of ['W', 'Wo', 'Word']) await bar.type(ACTION_IDS.find_in_file_set_query, query);
		vi.advanceTimersByTime(FIND_HIGHLIGHT_DELAY_MS - 1);
		expect(bar.highlighted).toEqual([['', 0]]);
		vi.advanceTimersByTime(1);
		expect(bar.highlighted.at(-1)).toEqual(['Word', 0]);
		await bar.type(ACTION_IDS.find_in_file_next);
		expect(bar.highlighted.at(-1)).toEqual(['Word', 1]);
		await bar.type(ACTION_IDS.find_in_file_set_query, '');
		expect(bar.highlighted.at(-1)).toEqual(['', 0]);
		await bar.type(ACTION_IDS.find_in_file_set_query, 'wo');
		await bar.type(ACTION_IDS.find_in_file_toggle);
		vi.advanceTimersByTime(FIND_HIGHLIGHT_DELAY_MS);
		// Closed before the quiet time was over: the query never reached the editor.
		expect(bar.highlighted).toEqual([
			['', 0],
			['Word', 0],
			['Word', 1],
			['', 0]
		]);
	});

	it('closing by toggle keeps the query and counts it again on reopening; closing resets everything', async () => {
		bar = find_bar();
		bar.editor.set_open_note(note('a.md', 'one two one'));
		await bar.run(ACTION_IDS.find_in_file_toggle);
		await bar.run(ACTION_IDS.find_in_file_set_query, 'one');
		await bar.run(ACTION_IDS.find_in_file_next);
		await bar.run(ACTION_IDS.find_in_file_toggle);
		expect(bar.shown()).toEqual({ open: false, query: 'one', current: 1, count: 0 });
		await bar.run(ACTION_IDS.find_in_file_toggle);
		expect(bar.shown()).toEqual({ open: true, query: 'one', current: 0, count: 2 });
		expect(bar.highlighted.at(-1)).toEqual(['one', 0]);
		await bar.run(ACTION_IDS.find_in_file_close);
		expect(bar.shown()).toEqual({ open: false, query: '', current: 0, count: 0 });
	});

	it('counts again when the note changes, keeping the current match, and from the first in another note', async () => {
		bar = find_bar();
		bar.editor.set_open_note(note('a.md', 'x x x'));
		await bar.run(ACTION_IDS.find_in_file_open);
		await bar.run(ACTION_IDS.find_in_file_set_query, 'x');
		await bar.run(ACTION_IDS.find_in_file_next);
		await bar.run(ACTION_IDS.find_in_file_next);
		expect(bar.shown()).toMatchObject({ current: 2, count: 3 });

		bar.editor.set_markdown('a.md', 'x x x x');
		flushSync();
		expect(bar.shown()).toMatchObject({ current: 2, count: 4 });
		// Fewer matches than the current number: the last one is current.
		bar.editor.set_markdown('a.md', 'x');
		flushSync();
		expect(bar.shown()).toMatchObject({ current: 0, count: 1 });
		bar.editor.set_markdown('a.md', 'x x');
		flushSync();
		await bar.run(ACTION_IDS.find_in_file_next);
		expect(bar.shown()).toMatchObject({ current: 1, count: 2 });

		bar.editor.set_open_note(note('b.md', 'x\nx\nx'));
		flushSync();
		expect(bar.shown()).toMatchObject({ current: 0, count: 3 });
		expect(bar.highlighted.at(-1)).toEqual(['x', 0]);

		bar.editor.clear_open_note();
		flushSync();
		expect(bar.shown()).toMatchObject({ open: true, current: 0, count: 0 });
	});

	it('leaves the count alone while the bar is closed', async () => {
		bar = find_bar();
		bar.editor.set_open_note(note('a.md', 'x'));
		flushSync();
		bar.editor.set_markdown('a.md', 'x x');
		flushSync();
		expect(bar.shown()).toEqual({ open: false, query: '', current: 0, count: 0 });
	});
});
