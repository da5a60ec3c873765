// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { EditorPaneCache, pane_key } from './pane_cache';

const pane = (key: string, evictable = true) => ({ key, can_evict: () => evictable });

describe('EditorPaneCache', () => {
	it('keeps six evictable panes, dropping the least recently used', () => {
		const cache = new EditorPaneCache<ReturnType<typeof pane>>();
		for (const key of ['a', 'b', 'c', 'd', 'e', 'f']) expect(cache.add(pane(key))).toEqual([]);
		expect(cache.touch('a')).toEqual([]);
		expect(cache.add(pane('g')).map((p) => p.key)).toEqual(['b']);
		expect(cache.values().map((p) => p.key)).toEqual(['c', 'd', 'e', 'f', 'a', 'g']);
		expect(cache.touch('nope')).toEqual([]);
	});

	it('never evicts a pane holding unsaved input, nor counts it against the six', () => {
		const cache = new EditorPaneCache<ReturnType<typeof pane>>();
		cache.add(pane('held', false));
		for (const key of ['a', 'b', 'c', 'd', 'e', 'f']) cache.add(pane(key));
		expect(cache.size).toBe(7);
		expect(cache.add(pane('g')).map((p) => p.key)).toEqual(['a']);
		expect(cache.get('held')).toBeDefined();
	});

	it('returns a pane displaced by a new one of the same key', () => {
		const cache = new EditorPaneCache<ReturnType<typeof pane>>();
		const first = pane('a');
		cache.add(first);
		expect(cache.add(pane('a'))).toEqual([first]);
	});

	it('re-keys a pane as most recently used and hands back the one it displaced', () => {
		const cache = new EditorPaneCache<ReturnType<typeof pane>>();
		const [a, b, c] = [pane('a'), pane('b'), pane('c')];
		[a, b, c].forEach((p) => cache.add(p));
		expect(cache.rekey('a', 'a')).toBeNull();
		expect(cache.rekey('zz', 'q')).toBeNull();
		expect(cache.rekey('a', 'b')).toBe(b);
		expect(a.key).toBe('b');
		expect(cache.values()).toEqual([c, a]);
		expect(cache.remove('c')).toBe(c);
		expect(cache.drain()).toEqual([a]);
		expect(cache.size).toBe(0);
	});

	it('keys panes by vault and note path', () => {
		expect(pane_key('v1', 'a.md')).toBe('v1::a.md');
		expect(pane_key(null, 'a.md')).toBe('__no_vault__::a.md');
	});
});
