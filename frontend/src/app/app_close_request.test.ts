import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { CLOSE_REQUESTED_EVENT } from '$shared/shell';
import { install_fake_bridge, type FakeBridge } from '../testing/fake_bridge';
import { ACTION_IDS } from '../core/action_ids';
import { ActionRegistry } from '../core/action_registry';
import { app_close_request } from './app_close_request';

describe('app_close_request', () => {
	let bridge: FakeBridge;
	let registry: ActionRegistry;
	let close = vi.fn();
	beforeEach(() => {
		bridge = install_fake_bridge();
		registry = new ActionRegistry();
		close = vi.fn();
		registry.register({ id: ACTION_IDS.app_close_window, label: 'Close Window', execute: close });
	});
	afterEach(() => bridge.uninstall());

	const request_close = () => Promise.all(bridge.emit(CLOSE_REQUESTED_EVENT, null));
	const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
	const destroyed = () => bridge.calls.some((call) => call.command === 'plugin:window|destroy');

	it('turns every close request into app.close_window and keeps the window', async () => {
		const stop = app_close_request({ action_registry: registry });
		await settle();
		await request_close();
		await request_close();
		expect(close).toHaveBeenCalledTimes(2);
		expect(destroyed()).toBe(false);
		stop();
		expect(bridge.listener_count(CLOSE_REQUESTED_EVENT)).toBe(0);
	});

	it('logs a failing close and still keeps the window', async () => {
		registry.register({
			id: ACTION_IDS.app_close_window,
			label: 'Close Window',
			execute: () => Promise.reject(new Error('save failed'))
		});
		app_close_request({ action_registry: registry });
		await settle();
		await request_close();
		await settle();
		expect(destroyed()).toBe(false);
		const messages = bridge.calls
			.filter((call) => call.command === 'plugin:log|log')
			.map((call) => (call.payload as { message: string }).message);
		expect(messages).toContain('[app_close_request] Closing the window failed save failed');
	});

	it('removes a listener whose registration completes after the stop', async () => {
		const stop = app_close_request({ action_registry: registry });
		stop();
		await settle();
		expect(bridge.listener_count(CLOSE_REQUESTED_EVENT)).toBe(0);
		expect(close).not.toHaveBeenCalled();
	});

	it('does nothing outside the desktop shell', () => {
		bridge.uninstall();
		const stop = app_close_request({ action_registry: registry });
		expect(() => stop()).not.toThrow();
	});
});
