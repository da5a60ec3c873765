import { flushSync } from 'svelte';
import { describe, expect, it } from 'vitest';
import {
	document_title_reactor,
	document_title_text,
	window_title_reactor,
	window_title_text
} from './title_reactors.svelte';

describe('window title', () => {
	it.each([
		[null, null, 'Fennowick'],
		[{ name: 'Work' }, null, 'Work'],
		[{ name: 'Work' }, { title: 'Plan', is_dirty: false }, 'Plan \u2014 Work'],
		[{ name: 'Work' }, { title: 'Plan', is_dirty: true }, '\u2218 Plan \u2014 Work']
	])('of root %j and tab %j is %j', (root, tab, expected) => {
		expect(window_title_text(root, tab)).toBe(expected);
	});

	it('is set on every change, also to the same text', () => {
		const vault_store = $state({ vault: null as { name: string } | null });
		const tab_store = $state({ active_tab: null as { title: string; is_dirty: boolean } | null });
		const titles: string[] = [];
		const stop = window_title_reactor({ vault_store, tab_store, set_window_title: (title) => titles.push(title) });
		flushSync();
		vault_store.vault = { name: 'Work' };
		flushSync();
		tab_store.active_tab = { title: 'Plan', is_dirty: true };
		flushSync();
		tab_store.active_tab.is_dirty = false;
		flushSync();
		vault_store.vault = { name: 'Work' };
		flushSync();
		stop();
		expect(titles).toEqual(['Fennowick', 'Work', '\u2218 Plan \u2014 Work', 'Plan \u2014 Work', 'Plan \u2014 Work']);
	});
});

describe('page title', () => {
	it.each([
		['Plan.MD', 'Plan'],
		['.md', '.md'],
		['a.txt.md', 'a.txt'],
		['notes.mdown', 'notes'],
		['image.png', 'image.png'],
		['README', 'README']
	])('of %j is %j', (name, expected) => {
		expect(document_title_text(name)).toBe(expected);
	});

	it('follows the open note and leaves the title alone without one', () => {
		const editor_store = $state({ open_note: null as { meta: { path: string } } | null });
		const titles: string[] = [];
		const stop = document_title_reactor({ editor_store, set_document_title: (title) => titles.push(title) });
		flushSync();
		editor_store.open_note = { meta: { path: 'daily/Plan.md' } };
		flushSync();
		editor_store.open_note = null;
		flushSync();
		editor_store.open_note = { meta: { path: 'C:\\x\\notes.txt' } };
		flushSync();
		stop();
		expect(titles).toEqual(['Plan', 'notes']);
	});
});
