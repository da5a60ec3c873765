import { render, waitFor } from '@testing-library/svelte';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { CLOSE_REQUESTED_EVENT } from '../shared/shell';
import { install_fake_bridge, type FakeBridge } from '../testing/fake_bridge';
import Page from './+page.svelte';

describe('document page', () => {
	let bridge: FakeBridge;

	beforeEach(() => {
		bridge = install_fake_bridge();
		vi.spyOn(console, 'error').mockImplementation(() => {});
	});

	afterEach(() => {
		bridge.uninstall();
		vi.restoreAllMocks();
	});

	const commands = () => bridge.calls.map((call) => call.command);

	it('builds the window, shows it and covers it until the start-up has run', async () => {
		let answer_target: (target: null) => void = () => {};
		bridge.answer('get_window_target', () => new Promise((resolve) => (answer_target = resolve)));
		const { container } = render(Page);
		expect(container.querySelector('.AppShell__startup')).not.toBeNull();
		await waitFor(() => expect(commands()).toEqual(expect.arrayContaining(['show_window', 'get_window_target'])));
		answer_target(null);
		// No launch target and no vault open: the launcher shows.
		await waitFor(() => expect(container.querySelector('.AppShell__launcher')).not.toBeNull());
		expect(container.querySelector('.AppShell__startup')).toBeNull();
	});

	it('gets past a failed show_window', async () => {
		bridge.answer('show_window', () => {
			throw 'Command show_window not found';
		});
		const { container } = render(Page);
		await waitFor(() => expect(container.querySelector('.AppShell__launcher')).not.toBeNull());
	});

	it('destroys the window graph with the page', async () => {
		const { unmount } = render(Page);
		await waitFor(() => expect(bridge.listener_count(CLOSE_REQUESTED_EVENT)).toBe(1));
		unmount();
		expect(bridge.listener_count(CLOSE_REQUESTED_EVENT)).toBe(0);
	});
});
