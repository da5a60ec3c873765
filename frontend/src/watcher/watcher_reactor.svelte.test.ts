import { flushSync } from 'svelte';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { NotesStore } from '../notes/notes_store.svelte';
import { NO_OPEN_DOCUMENTS, type OpenNoteState, type OpenTabState } from '../notes/open_documents';
import { note, folder } from '../testing/notes_fixtures';
import { fake_watcher_port } from '../testing/fake_watcher_port';
import { TREE_REFRESH_DELAY_MS, watcher_reactor } from './watcher_reactor.svelte';
import { WatcherService } from './watcher_service';
import type { VaultFsEvent } from './watcher_types';

const changed = (note_path: string, vault_id = 'v1'): VaultFsEvent => ({
	type: 'note_changed_externally',
	vault_id,
	note_path
});
const added = (note_path: string): VaultFsEvent => ({ type: 'note_added', vault_id: 'v1', note_path });
const removed = (note_path: string): VaultFsEvent => ({ type: 'note_removed', vault_id: 'v1', note_path });
const asset = (asset_path: string): VaultFsEvent => ({ type: 'asset_changed', vault_id: 'v1', asset_path });

function reacting_window() {
	const fake = fake_watcher_port();
	const watcher_service = new WatcherService(fake.port);
	const vault_store = $state({ vault: { id: 'v1' } as { id: string } | null });
	const ui_store = {
		filetree: {
			load_states: new Map([
				['', 'loaded' as const],
				['docs', 'loaded' as const]
			])
		}
	};
	const notes_store = new NotesStore();
	notes_store.set_notes([note('known.md'), note('docs/known.md')]);
	notes_store.set_folders([folder('docs')]);
	let open_note: OpenNoteState | null = null;
	const tabs = new Map<string, OpenTabState>();
	const documents = {
		...NO_OPEN_DOCUMENTS,
		open_note: () => open_note,
		find_tab: (path: string) => tabs.get(path) ?? null,
		reload_open_note: vi.fn(),
		mark_conflict: vi.fn(),
		invalidate_tab_cache: vi.fn(),
		clear_open_note: vi.fn(),
		remove_tab: vi.fn(),
		mark_deleted_on_disk: vi.fn()
	};
	const action_registry = { execute: vi.fn(async (_id: string) => {}) };
	const stop = watcher_reactor({ vault_store, notes_store, ui_store, documents, watcher_service, action_registry });
	flushSync();
	return {
		...fake,
		watcher_service,
		vault_store,
		documents,
		action_registry,
		stop,
		open: (path: string, is_dirty = false) => {
			open_note = { path, is_dirty };
			tabs.set(path, { is_active: true, is_dirty });
		},
		background: (path: string, is_dirty = false) => tabs.set(path, { is_active: false, is_dirty }),
		refreshes: () => action_registry.execute.mock.calls.filter(([id]) => id === 'folder.refresh_tree').length
	};
}

describe('watcher_reactor', () => {
	beforeEach(() => {
		vi.useFakeTimers();
		vi.spyOn(console, 'info').mockImplementation(() => {});
	});
	afterEach(() => {
		vi.useRealTimers();
		vi.restoreAllMocks();
	});

	it('watches the open vault, moves with it and lets go when no vault is open', async () => {
		const window = reacting_window();
		await vi.runAllTimersAsync();
		window.vault_store.vault = { id: 'v2' };
		flushSync();
		await vi.runAllTimersAsync();
		expect(window.subscriber_count()).toBe(1);
		window.vault_store.vault = null;
		flushSync();
		await vi.runAllTimersAsync();
		expect(window.port.watch_vault.mock.calls).toEqual([['v1'], ['v2']]);
		expect(window.port.unwatch_vault.mock.calls).toEqual([['v1'], ['v2']]);
		expect(window.subscriber_count()).toBe(0);
		window.stop();
	});

	it('reloads a clean open note and marks a conflict on one with unsaved edits', () => {
		const window = reacting_window();
		window.open('known.md');
		window.emit(changed('known.md'));
		expect(window.documents.reload_open_note).toHaveBeenCalledExactlyOnceWith('known.md');
		window.open('known.md', true);
		window.emit(changed('known.md'));
		expect(window.documents.mark_conflict).toHaveBeenCalledExactlyOnceWith('known.md');
	});

	it('treats a path of other letter case as another note', () => {
		const window = reacting_window();
		window.open('Known.md');
		window.emit(changed('known.md'));
		expect(window.documents.reload_open_note).not.toHaveBeenCalled();
	});

	it('refreshes background tabs: a clean one re-reads, a dirty one is marked', () => {
		const window = reacting_window();
		window.background('docs/known.md');
		window.background('known.md', true);
		window.emit(changed('docs/known.md'));
		window.emit(changed('known.md'));
		expect(window.documents.invalidate_tab_cache).toHaveBeenCalledExactlyOnceWith('docs/known.md');
		expect(window.documents.mark_conflict).toHaveBeenCalledExactlyOnceWith('known.md');
	});

	it('ignores reports for other vaults and the window’s own changes', () => {
		const window = reacting_window();
		window.open('known.md');
		window.emit(changed('known.md', 'other'));
		window.watcher_service.suppress_next('known.md');
		window.emit(changed('known.md'));
		window.emit(removed('known.md'));
		vi.advanceTimersByTime(TREE_REFRESH_DELAY_MS);
		expect(window.documents.reload_open_note).not.toHaveBeenCalled();
		expect(window.refreshes()).toBe(0);
	});

	it('gives ten additions within 100 ms a single refresh, 300 ms after the last', () => {
		const window = reacting_window();
		for (let index = 0; index < 10; index++) {
			window.emit(added(`new-${index}.md`));
			vi.advanceTimersByTime(10);
		}
		vi.advanceTimersByTime(TREE_REFRESH_DELAY_MS - 11);
		expect(window.refreshes()).toBe(0);
		vi.advanceTimersByTime(1);
		expect(window.refreshes()).toBe(1);
	});

	it.each([
		['a clean open note', true, false, ['clear_open_note', 'remove_tab']],
		['an open note with unsaved edits', true, true, ['mark_deleted_on_disk']],
		['a clean background tab', false, false, ['remove_tab']],
		['a background tab with unsaved edits', false, true, ['mark_deleted_on_disk']]
	])('closes %s removed from disk only when nothing would be lost', (_case, is_open, is_dirty, effects) => {
		const window = reacting_window();
		if (is_open) window.open('known.md', is_dirty);
		else window.background('known.md', is_dirty);
		window.emit(removed('known.md'));
		const called = (['clear_open_note', 'remove_tab', 'mark_deleted_on_disk'] as const).filter(
			(name) => window.documents[name].mock.calls.length > 0
		);
		expect(called).toEqual(effects);
		vi.advanceTimersByTime(TREE_REFRESH_DELAY_MS);
		expect(window.refreshes()).toBe(1);
	});

	it.each([
		['a rename’s new side in a shown folder', changed('docs/renamed.md'), 1],
		['a change to a known note', changed('docs/known.md'), 0],
		['a change in a folder the tree has not loaded', changed('closed/x.md'), 0],
		['a folder renamed or removed', asset('docs'), 1],
		['a folder appearing in a shown folder', asset('docs/new-folder'), 1],
		['an entry in a folder the tree has not loaded', asset('closed/picture.png'), 0],
		['a folder added', { type: 'folder_added', vault_id: 'v1', folder_path: 'closed/new' } as VaultFsEvent, 1],
		['a folder removed', { type: 'folder_removed', vault_id: 'v1', folder_path: 'docs' } as VaultFsEvent, 1],
		['a changed subtree', { type: 'tree_changed', vault_id: 'v1', folder_path: 'docs' } as VaultFsEvent, 1],
		['a walk after lost events', { type: 'vault_resynced', vault_id: 'v1' } as VaultFsEvent, 1],
		['a folder of another vault', { type: 'folder_added', vault_id: 'v2', folder_path: 'x' } as VaultFsEvent, 0],
		['a kind of report not known here', { type: 'later_kind', vault_id: 'v1' } as unknown as VaultFsEvent, 0]
	])('follows outside changes in the tree: %s', (_case, event, refreshes) => {
		const window = reacting_window();
		window.emit(event);
		vi.advanceTimersByTime(TREE_REFRESH_DELAY_MS);
		expect(window.refreshes()).toBe(refreshes);
	});

	it('cancels a pending refresh when the vault changes', () => {
		const window = reacting_window();
		window.emit(added('x.md'));
		window.vault_store.vault = { id: 'v2' };
		flushSync();
		vi.advanceTimersByTime(TREE_REFRESH_DELAY_MS);
		expect(window.refreshes()).toBe(0);
	});
});
