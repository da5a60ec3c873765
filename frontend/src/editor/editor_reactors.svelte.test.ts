import { flushSync } from 'svelte';
import { describe, expect, it, vi } from 'vitest';
import { EditorStore } from './editor_store.svelte';
import { buffer_switch_reactor, bullet_marker_reactor } from './editor_reactors.svelte';
import type { OpenNote } from './editor_types';

const note = (path: string, buffer_id = path): OpenNote => ({
	meta: { id: path, path, name: path, title: path, mtime_ms: 1, size_bytes: 1 },
	markdown: 'x',
	buffer_id,
	is_dirty: false
});

function setup() {
	const editor_store = new EditorStore();
	const vault_store = $state({ vault: { id: 'v1' } as { id: string } | null });
	const snapshot = { scroll_top: 7, scroll_left: 0, cursor: { anchor: 2, head: 2 }, code_block_heights: [300] };
	const tab_store = {
		active_tab: { id: 'b.md', note_path: 'b.md' } as { id: string; note_path: string } | null,
		get_snapshot: (id: string) => (id === 'b.md' ? snapshot : null)
	};
	const editor_service = {
		mounted: true,
		on_screen: new Set<string>(),
		is_mounted: () => editor_service.mounted,
		is_on_screen: (path: string) => editor_service.on_screen.has(path),
		open_buffer: vi.fn(async () => {})
	};
	const stop = buffer_switch_reactor({ editor_store, tab_store, vault_store, editor_service });
	return { editor_store, vault_store, tab_store, editor_service, snapshot, stop };
}

describe('buffer_switch_reactor', () => {
	it('opens a new note from the cache with its tab snapshot, a new buffer of it fresh', () => {
		const { editor_store, editor_service, snapshot, stop } = setup();
		editor_store.set_open_note(note('b.md'));
		flushSync();
		expect(editor_service.open_buffer).toHaveBeenLastCalledWith(note('b.md'), 'reuse_cache', snapshot);
		editor_store.set_markdown('b.md', 'typed');
		flushSync();
		expect(editor_service.open_buffer).toHaveBeenCalledTimes(1);
		editor_store.set_open_note(note('b.md', 'b.md:reload:3'));
		flushSync();
		expect(editor_service.open_buffer).toHaveBeenLastCalledWith(note('b.md', 'b.md:reload:3'), 'fresh', snapshot);
		stop();
	});

	it('gives no view state for a note already on screen, defaults for one without a tab snapshot', () => {
		const { editor_store, editor_service, stop } = setup();
		editor_service.on_screen.add('b.md');
		editor_store.set_open_note(note('b.md'));
		flushSync();
		expect(editor_service.open_buffer).toHaveBeenLastCalledWith(note('b.md'), 'reuse_cache', null);
		editor_store.set_open_note(note('c.md'));
		flushSync();
		expect(editor_service.open_buffer).toHaveBeenLastCalledWith(note('c.md'), 'reuse_cache', {
			scroll_top: 0,
			scroll_left: 0,
			cursor: null,
			code_block_heights: []
		});
		stop();
	});

	it('leaves the note to the mount while the host is not mounted, and reopens on a vault change', () => {
		const { editor_store, vault_store, editor_service, stop } = setup();
		editor_service.mounted = false;
		editor_store.set_open_note(note('c.md'));
		flushSync();
		expect(editor_service.open_buffer).not.toHaveBeenCalled();
		editor_service.mounted = true;
		vault_store.vault = { id: 'v2' };
		flushSync();
		expect(editor_service.open_buffer).toHaveBeenCalledWith(note('c.md'), 'reuse_cache', expect.anything());
		stop();
	});
});

describe('bullet_marker_reactor', () => {
	it('passes the setting at start and on every change', () => {
		const settings_store = $state({ global: { bullet_list_marker: '-' } });
		const editor_service = { set_bullet_marker: vi.fn() };
		const stop = bullet_marker_reactor({ settings_store, editor_service });
		flushSync();
		settings_store.global = { bullet_list_marker: '*' };
		flushSync();
		expect(editor_service.set_bullet_marker.mock.calls).toEqual([['-'], ['*']]);
		stop();
	});
});
