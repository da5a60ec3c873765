// A watcher port whose events the test sends; each subscription is recorded with its release.
import { vi } from 'vitest';
import type { WatcherPort } from '../watcher/watcher_port';
import type { VaultFsEvent } from '../watcher/watcher_types';

export function fake_watcher_port() {
	const subscribers = new Set<(event: VaultFsEvent) => void>();
	const port = {
		watch_vault: vi.fn<WatcherPort['watch_vault']>(async () => {}),
		unwatch_vault: vi.fn<WatcherPort['unwatch_vault']>(async () => {}),
		subscribe_fs_events: vi.fn<WatcherPort['subscribe_fs_events']>((callback) => {
			subscribers.add(callback);
			return () => subscribers.delete(callback);
		})
	};
	return {
		port,
		emit: (event: VaultFsEvent) => {
			for (const callback of [...subscribers]) callback(event);
		},
		subscriber_count: () => subscribers.size
	};
}
