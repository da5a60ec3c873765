// @vitest-environment node
import { afterEach, describe, expect, it, vi } from 'vitest';
import { keyed_write_queue } from './keyed_write_queue';
import { sleep, wait_for_idle } from './timing';

describe('wait_for_idle', () => {
	afterEach(() => {
		vi.useRealTimers();
		vi.unstubAllGlobals();
	});

	it('resolves after the limit when frames never run', async () => {
		vi.useFakeTimers();
		vi.stubGlobal('requestAnimationFrame', () => 0);
		let done = false;
		void wait_for_idle().then(() => (done = true));
		await vi.advanceTimersByTimeAsync(99);
		expect(done).toBe(false);
		await vi.advanceTimersByTimeAsync(1);
		expect(done).toBe(true);
	});

	it('resolves after the next frame and a zero-delay timer', async () => {
		vi.useFakeTimers();
		let frame: FrameRequestCallback = () => {};
		vi.stubGlobal('requestAnimationFrame', (callback: FrameRequestCallback) => {
			frame = callback;
			return 1;
		});
		let done = false;
		void wait_for_idle(1_000).then(() => (done = true));
		frame(0);
		await vi.advanceTimersByTimeAsync(0);
		expect(done).toBe(true);
	});

	it('resolves at once without animation frames', async () => {
		vi.stubGlobal('requestAnimationFrame', undefined);
		await expect(wait_for_idle()).resolves.toBeUndefined();
	});
});

describe('keyed_write_queue', () => {
	it('runs one key in call order, also past a failure, and other keys independently', async () => {
		const run = keyed_write_queue();
		const events: string[] = [];
		const task =
			(name: string, ms: number, fail = false) =>
			async () => {
				events.push(`start ${name}`);
				await sleep(ms);
				events.push(`end ${name}`);
				if (fail) throw new Error(name);
				return name;
			};
		const first = run('k', task('a', 20, true));
		const second = run('k', task('b', 0));
		const other = run('other', task('c', 5));
		await expect(first).rejects.toThrow('a');
		await expect(second).resolves.toBe('b');
		await expect(other).resolves.toBe('c');
		expect(events).toEqual(['start a', 'start c', 'end c', 'end a', 'start b', 'end b']);
	});
});
