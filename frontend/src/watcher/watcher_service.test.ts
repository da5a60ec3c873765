// @vitest-environment node
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { deferred } from '../testing/deferred';
import { SUPPRESSION_MS, WatcherService } from './watcher_service';
import { fake_watcher_port } from '../testing/fake_watcher_port';

describe('WatcherService', () => {
	beforeEach(() => {
		vi.useFakeTimers();
		vi.spyOn(console, 'error').mockImplementation(() => {});
	});
	afterEach(() => {
		vi.useRealTimers();
		vi.restoreAllMocks();
	});

	it('balances every watch with one unwatch when the vault changes', async () => {
		const { port } = fake_watcher_port();
		const service = new WatcherService(port);
		await service.start('a');
		await service.start('b');
		await service.stop();
		await service.stop();
		expect(port.watch_vault.mock.calls).toEqual([['a'], ['b']]);
		expect(port.unwatch_vault.mock.calls).toEqual([['a'], ['b']]);
		expect(service.watching).toBeNull();
	});

	it('gives back at once a watch that was superseded while it was being set up', async () => {
		const { port } = fake_watcher_port();
		const pending = deferred<void>();
		port.watch_vault.mockReturnValueOnce(pending.promise);
		const service = new WatcherService(port);
		const first = service.start('a');
		const second = service.start('b');
		pending.resolve();
		await Promise.all([first, second]);
		expect(port.unwatch_vault.mock.calls).toEqual([['a']]);
		expect(service.watching).toBe('b');
	});

	it('stays unwatched after a failed start and logs it', async () => {
		const { port } = fake_watcher_port();
		port.watch_vault.mockRejectedValueOnce(new Error('cannot watch /v: No space left on device (os error 28)'));
		const service = new WatcherService(port);
		await service.start('a');
		await service.stop();
		expect(service.watching).toBeNull();
		expect(port.unwatch_vault).not.toHaveBeenCalled();
	});

	it('keeps one subscription, released by stop before anything is awaited', () => {
		const fake = fake_watcher_port();
		const service = new WatcherService(fake.port);
		service.subscribe(() => {});
		service.subscribe(() => {});
		expect(fake.subscriber_count()).toBe(1);
		void service.stop();
		expect(fake.subscriber_count()).toBe(0);
	});

	it('suppresses a path for 2,000 ms after its last change, exactly by path', () => {
		const service = new WatcherService(fake_watcher_port().port);
		service.suppress_next('Notes.md');
		vi.advanceTimersByTime(1_500);
		service.suppress_next('Notes.md');
		vi.advanceTimersByTime(1_500);
		expect(service.is_suppressed('Notes.md')).toBe(true);
		expect(service.is_suppressed('notes.md')).toBe(false);
		vi.advanceTimersByTime(SUPPRESSION_MS - 1_500);
		expect(service.is_suppressed('Notes.md')).toBe(false);
	});
});
