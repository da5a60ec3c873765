import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { install_fake_bridge, type FakeBridge } from '../../testing/fake_bridge';
import { CLOSE_REQUESTED_EVENT, RESIZED_EVENT, current_window, type CloseRequestedEvent } from './window';

const commands = (bridge: FakeBridge) => bridge.calls.map((call) => call.command);

describe('current_window', () => {
	let bridge: FakeBridge;
	beforeEach(() => {
		bridge = install_fake_bridge('w1');
	});
	afterEach(() => bridge.uninstall());

	it('sends window commands with its label', async () => {
		bridge.answer('plugin:window|is_fullscreen', () => true);
		const win = current_window();
		expect(win.label).toBe('w1');
		await win.set_title('a.md — Fennowick');
		await win.set_theme('dark');
		await win.set_theme(null);
		await expect(win.is_fullscreen()).resolves.toBe(true);
		await win.start_dragging();
		await win.toggle_maximize();
		await win.destroy();
		expect(bridge.calls.map(({ command, payload }) => ({ command, payload }))).toEqual([
			{ command: 'plugin:window|set_title', payload: { label: 'w1', value: 'a.md — Fennowick' } },
			{ command: 'plugin:window|set_theme', payload: { label: 'w1', value: 'dark' } },
			{ command: 'plugin:window|set_theme', payload: { label: 'w1', value: null } },
			{ command: 'plugin:window|is_fullscreen', payload: { label: 'w1' } },
			{ command: 'plugin:window|start_dragging', payload: { label: 'w1' } },
			{ command: 'plugin:window|internal_toggle_maximize', payload: { label: 'w1' } },
			{ command: 'plugin:window|destroy', payload: { label: 'w1' } }
		]);
	});

	it.each<[string, (event: CloseRequestedEvent) => void | Promise<void>, boolean]>([
		['a handler that lets it close', () => {}, true],
		['a handler that prevents', (event) => event.prevent_default(), false],
		[
			'an async handler that prevents after awaiting',
			async (event) => {
				await new Promise((resolve) => setTimeout(resolve, 1));
				event.prevent_default();
			},
			false
		],
		[
			'an async handler that lets it close after awaiting',
			async () => {
				await new Promise((resolve) => setTimeout(resolve, 1));
			},
			true
		]
	])('a close request with %s', async (_name, handler, destroyed) => {
		await current_window().on_close_requested(handler);
		await Promise.all(bridge.emit(CLOSE_REQUESTED_EVENT, null));
		expect(commands(bridge).includes('plugin:window|destroy')).toBe(destroyed);
	});

	it('leaves the window open when the close handler fails', async () => {
		const failure = new Error('save failed');
		await current_window().on_close_requested(() => {
			throw failure;
		});
		const [outcome] = bridge.emit(CLOSE_REQUESTED_EVENT, null);
		await expect(outcome).rejects.toBe(failure);
		expect(commands(bridge)).not.toContain('plugin:window|destroy');
	});

	it('stops handling close requests after unlisten', async () => {
		const handler = vi.fn();
		const unlisten = await current_window().on_close_requested(handler);
		unlisten();
		expect(bridge.emit(CLOSE_REQUESTED_EVENT, null)).toEqual([]);
		expect(handler).not.toHaveBeenCalled();
		expect(commands(bridge)).not.toContain('plugin:window|destroy');
	});

	it('passes resize payloads on', async () => {
		const sizes: { width: number; height: number }[] = [];
		await current_window().on_resized((size) => sizes.push(size));
		bridge.emit(RESIZED_EVENT, { width: 800, height: 600 });
		expect(sizes).toEqual([{ width: 800, height: 600 }]);
	});
});
