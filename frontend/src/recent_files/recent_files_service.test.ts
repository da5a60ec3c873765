import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { deferred } from '../testing/deferred';
import { install_fake_bridge, type FakeBridge } from '../testing/fake_bridge';
import { create_file_search_port } from '../search/file_search_port';
import type { FileSearchHit } from '../search/search_types';
import { create_recent_files_port } from './recent_files_port';
import { RecentFilesService } from './recent_files_service';
import { RecentFilesStore } from './recent_files_store.svelte';
import type { RecentFileEntry } from './recent_files_types';

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

const entry = (path: string, last_visited_at = 1): RecentFileEntry => ({ path, title: '', last_visited_at });
const hit = (path: string, score = 10): FileSearchHit => ({ path, name_offset: 0, score, match_indices: [0] });

describe('RecentFilesService', () => {
	let bridge: FakeBridge;
	let store: RecentFilesStore;
	let vault_store: { vault: { path: string } | null };
	let now: number;
	let notices: string[];
	let service: RecentFilesService;

	beforeEach(() => {
		bridge = install_fake_bridge();
		store = new RecentFilesStore();
		vault_store = { vault: { path: '/v' } };
		now = 1_000;
		notices = [];
		service = new RecentFilesService({
			recent_files_port: create_recent_files_port(),
			file_search_port: create_file_search_port(),
			vault_store,
			recent_files_store: store,
			now_ms: () => now,
			notify_error: (message) => notices.push(message)
		});
		// The back end answers every change with the list it saved.
		bridge.answer('record_recent_file', (payload) => [(payload as { entry: RecentFileEntry }).entry]);
		bridge.answer('forget_recent_files', () => []);
		bridge.answer('rename_recent_files', () => []);
	});
	afterEach(() => bridge.uninstall());

	const sent = (command: string) => bridge.calls.filter((call) => call.command === command).map((call) => call.payload);
	const logged = () =>
		bridge.calls
			.filter((call) => call.command === 'plugin:log|log')
			.map((call) => (call.payload as { message: string }).message);

	it('records a note by its absolute path, keeping backslashes, and skips what has none', async () => {
		await expect(service.record_visit({ note_path: 'notes/a.md', title: 'A' })).resolves.toBe(true);
		await expect(service.record_visit({ note_path: '/elsewhere/b\\c.md', title: '' })).resolves.toBe(true);
		await expect(service.record_visit({ note_path: 'draft:1:Untitled-1', title: 'Untitled-1' })).resolves.toBe(false);
		await expect(service.record_visit({ note_path: '', title: '' })).resolves.toBe(false);
		vault_store.vault = null;
		await expect(service.record_visit({ note_path: 'notes/a.md', title: 'A' })).resolves.toBe(false);
		await expect(service.record_visit({ note_path: '/x/y.md', title: 'Y' })).resolves.toBe(true);
		expect(sent('record_recent_file')).toEqual([
			{ entry: { path: '/v/notes/a.md', title: 'A', last_visited_at: 1_000 } },
			{ entry: { path: '/elsewhere/b\\c.md', title: '', last_visited_at: 1_000 } },
			{ entry: { path: '/x/y.md', title: 'Y', last_visited_at: 1_000 } }
		]);
		expect(store.entries).toEqual([{ path: '/x/y.md', title: 'Y', last_visited_at: 1_000 }]);
	});

	it('sends this window’s writes one after another, each stamped when it goes out', async () => {
		const first = deferred<RecentFileEntry[]>();
		bridge.answer('record_recent_file', (payload) => {
			const { entry: sent_entry } = payload as { entry: RecentFileEntry };
			return sent_entry.path === '/v/a.md' ? first.promise : [sent_entry];
		});
		const a = service.record_visit({ note_path: 'a.md', title: '' });
		const b = service.record_visit({ note_path: 'b.md', title: '' });
		await settle();
		expect(sent('record_recent_file')).toHaveLength(1);
		now = 2_000;
		first.resolve([entry('/v/a.md', 1_000)]);
		await Promise.all([a, b]);
		expect(sent('record_recent_file')).toEqual([
			{ entry: { path: '/v/a.md', title: '', last_visited_at: 1_000 } },
			{ entry: { path: '/v/b.md', title: '', last_visited_at: 2_000 } }
		]);
		expect(store.entries.map((item) => item.path)).toEqual(['/v/b.md']);
	});

	it('forgets and renames by absolute path and takes the saved list', async () => {
		store.set_entries([entry('/v/old/a.md')]);
		await service.rename('old', 'new');
		await service.forget('/v/new');
		await service.forget('draft:2:x');
		expect(sent('rename_recent_files')).toEqual([{ fromPrefix: '/v/old', toPrefix: '/v/new' }]);
		expect(sent('forget_recent_files')).toEqual([{ prefix: '/v/new' }]);
		expect(store.entries).toEqual([]);
	});

	it('logs a failed write, keeps the list and shows nothing', async () => {
		store.set_entries([entry('/v/a.md')]);
		bridge.answer('record_recent_file', () => Promise.reject('Permission denied (os error 13)'));
		bridge.answer('list_recent_files', () => Promise.reject('Is a directory (os error 21)'));
		await expect(service.record_visit({ note_path: 'b.md', title: '' })).resolves.toBe(false);
		await service.load();
		await settle();
		expect(store.entries).toEqual([entry('/v/a.md')]);
		expect(logged()).toEqual([
			'[recent_files_service] Record recent file failed Desktop shell invoke failed: record_recent_file: Permission denied (os error 13) path=/v/b.md',
			'[recent_files_service] Load recent files failed Desktop shell invoke failed: list_recent_files: Is a directory (os error 21)'
		]);
		expect(notices).toEqual([]);
	});

	it('tells the user when the back end had to set a damaged list aside, and starts afresh', async () => {
		store.set_entries([entry('/v/a.md')]);
		const moved = 'recent_files_moved:/data/fennowick/recent_files.json.invalid-1700000000000';
		bridge.answer('list_recent_files', () => Promise.reject(moved));
		await service.load();
		expect(store.entries).toEqual([]);
		expect(notices).toEqual([
			'Recent files could not be read; the old list was kept as /data/fennowick/recent_files.json.invalid-1700000000000 and a new one started'
		]);
	});

	it('searches the listed paths and keeps only the answer of the latest search', async () => {
		store.set_entries([entry('/v/a.md'), entry('/v/b.md'), entry('/v/c.md')]);
		const slow = deferred<FileSearchHit[]>();
		bridge.answer('search_paths', (payload) => {
			const { query } = payload as { query: string };
			return query === 'slow' ? slow.promise : [hit('/v/c.md', 30), hit('/gone.md', 20), hit('/v/a.md', 10)];
		});
		const stale = service.search('slow');
		await service.search('fast', 7);
		slow.resolve([hit('/v/b.md')]);
		await stale;
		expect(sent('search_paths').at(-1)).toEqual({ paths: ['/v/a.md', '/v/b.md', '/v/c.md'], query: 'fast', limit: 7 });
		expect(store.search_results.map((result) => [result.entry.path, result.hit.score])).toEqual([
			['/v/c.md', 30],
			['/v/a.md', 10]
		]);
		expect(sent('search_paths')[0]).toMatchObject({ limit: 50 });

		// The filter keeps its own results and counter.
		await service.filter('fast');
		expect(store.filter_results).toHaveLength(2);
		service.cancel_search();
		expect(store.search_results).toEqual([]);
		expect(store.filter_results).toHaveLength(2);
	});

	it('drops a search that a cancel overtook, and clears and logs one that failed', async () => {
		store.set_entries([entry('/v/a.md')]);
		const slow = deferred<FileSearchHit[]>();
		bridge.answer('search_paths', () => slow.promise);
		const running = service.filter('a');
		service.cancel_filter();
		slow.resolve([hit('/v/a.md')]);
		await running;
		expect(store.filter_results).toEqual([]);

		store.set_filter_results([{ entry: entry('/v/a.md'), hit: hit('/v/a.md') }]);
		bridge.answer('search_paths', () => Promise.reject('matcher lock poisoned'));
		await service.filter('a');
		await settle();
		expect(store.filter_results).toEqual([]);
		expect(logged()).toEqual([
			'[recent_files_service] Filter recent files failed Desktop shell invoke failed: search_paths: matcher lock poisoned'
		]);
	});
});

describe('RecentFilesService without a listener for notices', () => {
	it('shows a toast by default', async () => {
		const toasts = await import('svelte-sonner');
		const spy = vi.spyOn(toasts.toast, 'error').mockImplementation(() => 0);
		const bridge = install_fake_bridge();
		bridge.answer('list_recent_files', () => Promise.reject('recent_files_moved:/d/recent_files.json.invalid-1'));
		const service = new RecentFilesService({
			recent_files_port: create_recent_files_port(),
			file_search_port: create_file_search_port(),
			vault_store: { vault: null },
			recent_files_store: new RecentFilesStore(),
			now_ms: () => 0
		});
		await service.load();
		expect(spy).toHaveBeenCalledOnce();
		bridge.uninstall();
		spy.mockRestore();
	});
});
