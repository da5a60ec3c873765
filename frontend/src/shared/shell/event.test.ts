import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { listen, type ShellEvent } from './event';
import { install_fake_bridge, type FakeBridge } from '../../testing/fake_bridge';

describe('listen', () => {
	let bridge: FakeBridge;
	beforeEach(() => {
		bridge = install_fake_bridge();
	});
	afterEach(() => bridge.uninstall());

	it('delivers events until unlistened, and unlistens once', async () => {
		const seen: ShellEvent<{ n: number }>[] = [];
		const unlisten = await listen<{ n: number }>('vault://changed', (event) => seen.push(event));
		bridge.emit('vault://changed', { n: 1 });
		bridge.emit('other://event', { n: 9 });

		unlisten();
		unlisten();
		bridge.emit('vault://changed', { n: 2 });

		expect(seen).toEqual([{ event: 'vault://changed', id: 1, payload: { n: 1 } }]);
		expect(bridge.unlisten_calls).toEqual([{ event: 'vault://changed', id: 1 }]);
		expect(bridge.listener_count('vault://changed')).toBe(0);
	});

	it('keeps other listeners of the same event', async () => {
		const a: number[] = [];
		const b: number[] = [];
		const stop_a = await listen<number>('tick', (event) => a.push(event.payload));
		await listen<number>('tick', (event) => b.push(event.payload));
		bridge.emit('tick', 1);
		stop_a();
		bridge.emit('tick', 2);
		expect(a).toEqual([1]);
		expect(b).toEqual([1, 2]);
	});
});
