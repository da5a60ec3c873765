import { flushSync } from 'svelte';
import { describe, expect, it } from 'vitest';
import { OpStore } from './op_store.svelte';

const IDLE = { status: 'idle', error: null, message: null, started_at: null, sequence: 0 };

describe('OpStore', () => {
	it('reads idle for unknown and reset keys', () => {
		const store = new OpStore();
		expect(store.get('never')).toEqual(IDLE);
		store.start('k', 10);
		store.reset('k');
		expect(store.get('k')).toEqual(IDLE);
		expect(store.is_pending('k')).toBe(false);
	});

	it('goes from pending to success or error, clearing the start', () => {
		const store = new OpStore();
		store.start('a', 100);
		expect(store.get('a')).toEqual({ status: 'pending', error: null, message: null, started_at: 100, sequence: 1 });
		store.set_pending_message('a', 'halfway');
		expect(store.get('a').message).toBe('halfway');
		store.succeed('a');
		expect(store.get('a')).toEqual({ status: 'success', error: null, message: null, started_at: null, sequence: 0 });
		store.set_pending_message('a', 'ignored');
		expect(store.get('a').message).toBeNull();

		store.start('b', 200);
		store.fail('b', 'denied');
		expect(store.get('b')).toEqual({ status: 'error', error: 'denied', message: null, started_at: null, sequence: 0 });
		store.succeed('c', 'done');
		expect(store.get('c').message).toBe('done');
	});

	it('lists pending keys of a prefix newest first', () => {
		const store = new OpStore();
		store.start('note.open:a.md', 1);
		store.start('folder.create', 2);
		store.start('note.open:b.md', 3);
		expect(store.pending_keys('note.open:')).toEqual(['note.open:b.md', 'note.open:a.md']);
		store.succeed('note.open:b.md');
		expect(store.pending_keys('note.open:')).toEqual(['note.open:a.md']);
		store.start('note.open:a.md', 4);
		store.start('note.open:c.md', 5);
		expect(store.pending_keys('note.open:')).toEqual(['note.open:c.md', 'note.open:a.md']);
	});

	it('keeps counting starts past reset_all', () => {
		const store = new OpStore();
		store.start('a', 1);
		store.start('b', 2);
		store.reset_all();
		expect(store.get('a')).toEqual(IDLE);
		store.start('c', 3);
		expect(store.get('c').sequence).toBe(3);
	});

	it('re-runs a reader when its key changes or the map is emptied, not for other keys', () => {
		const store = new OpStore();
		store.start('clipboard.write', 1);
		const seen: string[] = [];
		const stop = $effect.root(() => {
			$effect(() => {
				seen.push(store.get('clipboard.write').status);
			});
		});
		flushSync();
		store.start('other', 2);
		store.fail('other', 'x');
		flushSync();
		store.succeed('clipboard.write');
		flushSync();
		store.reset_all();
		flushSync();
		stop();
		expect(seen).toEqual(['pending', 'success', 'idle']);
	});
});
