import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { install_fake_bridge, type FakeBridge } from '../testing/fake_bridge';
import { create_recent_files_port } from '../recent_files/recent_files_port';
import { create_file_search_port } from './file_search_port';
import { PALETTE_COMMANDS } from './palette_commands';
import { SearchStore } from './search_store.svelte';

describe('file-search and recent-files ports', () => {
	let bridge: FakeBridge;
	beforeEach(() => {
		bridge = install_fake_bridge();
	});
	afterEach(() => bridge.uninstall());

	it('send their arguments under the keys the back end reads', async () => {
		const hit = { path: 'a.md', name_offset: 0, score: 40, match_indices: [0] };
		bridge.answer('search_files', () => [hit]);
		const search = create_file_search_port();
		await expect(search.search_files('v1', 'a', 50)).resolves.toEqual([hit]);
		await expect(search.search_paths(['/x/a.md'], 'a', 10)).resolves.toEqual([]);
		const recent = create_recent_files_port();
		const entry = { path: '/x/a.md', title: 'a', last_visited_at: 1 };
		await recent.list_recent_files();
		await recent.record_recent_file(entry);
		await recent.forget_recent_files('/x');
		await recent.rename_recent_files('/x/a.md', '/x/b.md');
		expect(bridge.calls.map(({ command, payload }) => [command, payload])).toEqual([
			['search_files', { vaultId: 'v1', query: 'a', limit: 50 }],
			['search_paths', { paths: ['/x/a.md'], query: 'a', limit: 10 }],
			['list_recent_files', undefined],
			['record_recent_file', { entry }],
			['forget_recent_files', { prefix: '/x' }],
			['rename_recent_files', { fromPrefix: '/x/a.md', toPrefix: '/x/b.md' }]
		]);
	});
});

describe('SearchStore', () => {
	it('replaces each list whole and empties all three on reset', () => {
		const store = new SearchStore();
		const hits = [{ path: 'a.md', name_offset: 0, score: 1, match_indices: [] }];
		store.set_file_results(hits);
		store.set_in_file_matches([{ line: 1, column: 2 }]);
		store.set_omnibar_items([{ kind: 'command', command: PALETTE_COMMANDS[0], score: 3 }]);
		expect(store.file_results).toBe(hits);
		store.clear_in_file_matches();
		expect(store.in_file_matches).toEqual([]);
		store.reset();
		expect([store.file_results, store.in_file_matches, store.omnibar_items]).toEqual([[], [], []]);
	});
});
