// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { keyed_write_queue } from './keyed_write_queue';

function deferred<T = void>() {
	let resolve!: (value: T) => void;
	let reject!: (failure: unknown) => void;
	const promise = new Promise<T>((yes, no) => {
		resolve = yes;
		reject = no;
	});
	return { promise, resolve, reject };
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

describe('keyed_write_queue', () => {
	it('starts the second item of a key only once the first failed, each caller with its own outcome', async () => {
		const enqueue = keyed_write_queue();
		const first = deferred<string>();
		const started: string[] = [];
		const a = enqueue('k', () => {
			started.push('a');
			return first.promise;
		});
		const b = enqueue('k', async () => {
			started.push('b');
			return 'b';
		});
		await settle();
		expect(started).toEqual(['a']);
		first.reject(new Error('a failed'));
		await expect(a).rejects.toThrow('a failed');
		await expect(b).resolves.toBe('b');
		expect(started).toEqual(['a', 'b']);
	});

	it('turns a task that throws before its promise into that caller failure only', async () => {
		const enqueue = keyed_write_queue();
		const a = enqueue('k', () => {
			throw new Error('sync');
		});
		const b = enqueue('k', async () => 2);
		await expect(a).rejects.toThrow('sync');
		await expect(b).resolves.toBe(2);
	});

	it('lets different keys run side by side', async () => {
		const enqueue = keyed_write_queue();
		const blocked = deferred();
		const started: string[] = [];
		void enqueue('one', () => {
			started.push('one');
			return blocked.promise;
		});
		void enqueue('two', async () => {
			started.push('two');
		});
		expect(started).toEqual(['one', 'two']);
		blocked.resolve();
	});

	it('drops a key once its last item settled; the next item then starts at once', async () => {
		const enqueue = keyed_write_queue();
		const first = deferred();
		const done = enqueue('k', () => first.promise);
		expect(enqueue.has_pending('k')).toBe(true);
		first.resolve();
		await done;
		await settle();
		expect(enqueue.has_pending('k')).toBe(false);

		let started = false;
		void enqueue('k', async () => {
			started = true;
		});
		expect(started).toBe(true);
	});
});
