import { flushSync } from 'svelte';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { RecentVisit } from './recent_files_service';
import { recent_visit_reactor } from './recent_visit_reactor.svelte';

interface Note {
	meta: { path: string; title: string };
	is_dirty: boolean;
}

function window_stores() {
	const editor_store = $state<{ open_note: Note | null }>({ open_note: null });
	const tab_store = $state<{ active_tab: { note_path: string } | null }>({ active_tab: null });
	return { editor_store, tab_store };
}

describe('recent_visit_reactor', () => {
	let editor_store: { open_note: Note | null };
	let tab_store: { active_tab: { note_path: string } | null };
	let visits: RecentVisit[];
	let stop: () => void;

	beforeEach(() => {
		vi.useFakeTimers({ now: 0 });
		({ editor_store, tab_store } = window_stores());
		visits = [];
		stop = recent_visit_reactor({
			editor_store,
			tab_store,
			recent_files_service: { record_visit: async (visit) => (visits.push(visit), true) },
			now_ms: () => Date.now()
		});
		flushSync();
	});
	afterEach(() => {
		stop();
		vi.useRealTimers();
	});

	/** The editor and the active tab show the note (the editor replaces the note on every change). */
	function show(path: string, is_dirty = false) {
		editor_store.open_note = { meta: { path, title: path.replace(/\.md$/, '') }, is_dirty };
		tab_store.active_tab = { note_path: path };
		flushSync();
	}
	const edit = () => show(tab_store.active_tab!.note_path, true);
	const wait = (ms: number) => vi.advanceTimersByTime(ms);

	it('records a note after 5 s in it and nothing for one left sooner', () => {
		show('a.md');
		wait(3_000);
		show('b.md');
		wait(4_999);
		expect(visits).toEqual([]);
		wait(1);
		expect(visits).toEqual([{ note_path: 'b.md', title: 'b' }]);
	});

	it('records at the first edit, then at most once a minute while editing', () => {
		show('a.md');
		wait(1_000);
		edit();
		expect(visits).toHaveLength(1);
		wait(10_000);
		expect(visits).toHaveLength(1); /* the dwell timer was cancelled */
		edit();
		wait(40_000);
		edit();
		expect(visits).toHaveLength(1);
		wait(10_000);
		edit();
		expect(visits).toHaveLength(2);
	});

	it('after a dwell recording, edits within the minute record nothing more', () => {
		show('a.md');
		wait(5_000);
		edit();
		wait(59_999);
		edit();
		expect(visits).toHaveLength(1);
		wait(1);
		edit();
		expect(visits).toHaveLength(2);
	});

	it('coming back to a note starts afresh', () => {
		show('a.md');
		wait(5_000);
		show('b.md');
		show('a.md');
		edit();
		expect(visits.map((visit) => visit.note_path)).toEqual(['a.md', 'a.md']);
	});

	it('records nothing for drafts, for an editor that shows another note, or without a tab', () => {
		show('draft:1:Untitled-1');
		wait(6_000);
		editor_store.open_note = { meta: { path: 'a.md', title: 'a' }, is_dirty: false };
		tab_store.active_tab = { note_path: 'b.md' };
		flushSync();
		wait(6_000);
		tab_store.active_tab = null;
		flushSync();
		wait(6_000);
		expect(visits).toEqual([]);
	});

	it('stops its timer when stopped', () => {
		show('a.md');
		stop();
		wait(10_000);
		expect(visits).toEqual([]);
	});
});
