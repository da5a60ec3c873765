import { render, screen } from '@testing-library/svelte';
import { afterEach, describe, expect, it } from 'vitest';
import { install_fake_bridge, type FakeBridge } from '../shared/shell/fake_bridge';
import Page from './+page.svelte';

describe('document page', () => {
	let bridge: FakeBridge | undefined;
	afterEach(() => {
		bridge?.uninstall();
		bridge = undefined;
	});

	it('renders the heading and the probe', () => {
		render(Page);
		expect(screen.getByRole('heading', { name: 'Fennowick' })).toBeInTheDocument();
		expect(document.getElementById('shell-probe')).toHaveStyle({ color: 'rgb(1, 2, 3)' });
	});

	it('asks the shell to show the window', () => {
		bridge = install_fake_bridge();
		render(Page);
		expect(bridge.calls.map((call) => call.command)).toEqual(['show_window']);
	});

	it('ignores a failed show_window', async () => {
		bridge = install_fake_bridge();
		bridge.answer('show_window', () => {
			throw 'Command show_window not found';
		});
		render(Page);
		await new Promise((resolve) => setTimeout(resolve, 0));
		expect(screen.getByRole('heading')).toBeInTheDocument();
	});
});
