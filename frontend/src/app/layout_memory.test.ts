// @vitest-environment node
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { create_layout_memory } from './layout_memory';
import type { UiLayout } from '../core/ui_layout';

const layout = (sidebar_width: number): UiLayout => ({ sidebar_open: true, sidebar_view: 'explorer', sidebar_width });

describe('layout memory', () => {
	let saves: [string | null, UiLayout][];
	let memory: ReturnType<typeof create_layout_memory>;
	beforeEach(() => {
		vi.useFakeTimers();
		saves = [];
		memory = create_layout_memory(async (root_id, value) => {
			saves.push([root_id, value]);
		});
	});
	afterEach(() => vi.useRealTimers());

	it('seeds with the first layout of a root and saves a change after a quiet second', async () => {
		memory.observe('a', layout(15));
		await vi.advanceTimersByTimeAsync(5_000);
		expect(saves).toEqual([]);

		memory.observe('a', layout(20));
		await vi.advanceTimersByTimeAsync(600);
		memory.observe('a', layout(25));
		await vi.advanceTimersByTimeAsync(999);
		expect(saves).toEqual([]);
		await vi.advanceTimersByTimeAsync(1);
		expect(saves).toEqual([['a', layout(25)]]);

		memory.observe('a', layout(25));
		await vi.advanceTimersByTimeAsync(2_000);
		expect(saves).toHaveLength(1);
	});

	it('drops a pending change when another root opens', async () => {
		memory.observe('a', layout(15));
		memory.observe('a', layout(30));
		memory.observe('b', layout(30));
		await vi.advanceTimersByTimeAsync(2_000);
		expect(saves).toEqual([]);
		memory.observe('b', layout(12));
		await vi.advanceTimersByTimeAsync(1_000);
		expect(saves).toEqual([['b', layout(12)]]);
	});

	it('keeps a scheduled save when the layout returns to the saved one', async () => {
		memory.observe(null, layout(15));
		memory.observe(null, layout(20));
		memory.observe(null, layout(15));
		await vi.advanceTimersByTimeAsync(1_000);
		expect(saves).toEqual([[null, layout(20)]]);
	});

	it('writes the pending change at once on stop', () => {
		memory.observe('a', layout(15));
		memory.observe('a', layout(18));
		memory.stop();
		expect(saves).toEqual([['a', layout(18)]]);
		memory.stop();
		expect(saves).toHaveLength(1);
	});
});
