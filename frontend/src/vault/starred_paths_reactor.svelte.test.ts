import { flushSync } from 'svelte';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { STARRED_SAVE_DELAY_MS, starred_paths_reactor } from './starred_paths_reactor.svelte';

function reacting(vault: { id: string } | null = { id: 'v1' }) {
	const notes_store = $state({ starred_paths: [] as string[] });
	const vault_store = $state({ vault });
	const vault_service = { save_starred_paths: vi.fn(async (_id: string, _paths: string[]) => {}) };
	const stop = starred_paths_reactor({ notes_store, vault_store, vault_service });
	flushSync();
	return { notes_store, vault_store, saves: vault_service.save_starred_paths.mock.calls, stop };
}

describe('starred_paths_reactor', () => {
	beforeEach(() => vi.useFakeTimers());
	afterEach(() => vi.useRealTimers());

	it('writes the stars once, 400 ms after their last change', async () => {
		const window = reacting();
		await vi.advanceTimersByTimeAsync(STARRED_SAVE_DELAY_MS);
		expect(window.saves).toEqual([['v1', []]]);
		window.notes_store.starred_paths = ['a.md'];
		flushSync();
		await vi.advanceTimersByTimeAsync(300);
		window.notes_store.starred_paths = ['a.md', 'b.md'];
		flushSync();
		await vi.advanceTimersByTimeAsync(STARRED_SAVE_DELAY_MS - 1);
		expect(window.saves).toHaveLength(1);
		await vi.advanceTimersByTimeAsync(1);
		expect(window.saves.at(-1)).toEqual(['v1', ['a.md', 'b.md']]);
	});

	it('writes nothing when the stars come back to what was written', async () => {
		const window = reacting();
		await vi.advanceTimersByTimeAsync(STARRED_SAVE_DELAY_MS);
		window.notes_store.starred_paths = ['a.md'];
		flushSync();
		window.notes_store.starred_paths = [];
		flushSync();
		await vi.advanceTimersByTimeAsync(STARRED_SAVE_DELAY_MS);
		expect(window.saves).toEqual([['v1', []]]);
	});

	it('writes what was waiting for the vault being left, at once', async () => {
		const window = reacting();
		await vi.advanceTimersByTimeAsync(STARRED_SAVE_DELAY_MS);
		window.notes_store.starred_paths = ['a.md'];
		flushSync();
		window.vault_store.vault = { id: 'v2' };
		window.notes_store.starred_paths = ['x.md'];
		flushSync();
		expect(window.saves.at(-1)).toEqual(['v1', ['a.md']]);
		await vi.advanceTimersByTimeAsync(STARRED_SAVE_DELAY_MS);
		expect(window.saves.at(-1)).toEqual(['v2', ['x.md']]);
	});

	it('writes what waits when the window goes away, and nothing without a vault', async () => {
		const window = reacting(null);
		window.notes_store.starred_paths = ['a.md'];
		flushSync();
		await vi.advanceTimersByTimeAsync(STARRED_SAVE_DELAY_MS);
		expect(window.saves).toEqual([]);
		window.vault_store.vault = { id: 'v1' };
		flushSync();
		window.stop();
		expect(window.saves).toEqual([['v1', ['a.md']]]);
	});
});
