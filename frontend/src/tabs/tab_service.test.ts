import { describe, expect, it } from 'vitest';
import { TabService } from './tab_service';
import { TabStore } from './tab_store.svelte';

describe('TabService', () => {
	it('syncs dirty state, conflicts, caches and removal into the store', () => {
		const store = new TabStore();
		const service = new TabService(store);
		store.open_tab('a.md', 'a');
		store.open_tab('b.md', 'b');
		service.sync_dirty_state('a.md', true);
		service.mark_conflict('a.md');
		expect(service.has_conflict('a.md')).toBe(true);
		service.clear_conflict('a.md');
		expect(store.has_conflict('a.md')).toBe(false);
		store.set_cached_note('a.md', {
			meta: { id: 'a.md', path: 'a.md', name: 'a', title: 'a', mtime_ms: 1, size_bytes: 1 },
			markdown: 'x',
			buffer_id: 'a.md',
			is_dirty: true
		});
		service.invalidate_cache('a.md');
		expect(store.get_cached_note('a.md')).toBeNull();
		expect(store.is_note_path_dirty('a.md')).toBe(true);
		expect(service.remove_tab('b.md')).toBe('a.md');
		expect(store.tabs.map((tab) => tab.id)).toEqual(['a.md']);
	});
});
