import { fireEvent, render, screen, waitFor } from '@testing-library/svelte';
import { flushSync } from 'svelte';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { install_fake_bridge, type FakeBridge } from '../shared/shell/fake_bridge';
import DialogsHost from './dialogs_host.svelte';
import { create_test_app, type TestApp } from './test_app.svelte';
import { install_match_media } from './test_support';
import WithAppContext from './with_app_context.svelte';

function render_host(test: TestApp) {
	return render(WithAppContext, { props: { app: test.app, component: DialogsHost, child_props: {} } });
}

const dialog = () => screen.queryByRole('dialog');

describe('dialogs host: close-window confirmation', () => {
	let test: TestApp;
	let bridge: FakeBridge | undefined;

	beforeEach(() => {
		install_match_media();
		test = create_test_app({ run_actions: true });
	});

	afterEach(() => {
		bridge?.uninstall();
		bridge = undefined;
	});

	it('opens from the UI store and closes with it', async () => {
		render_host(test);
		expect(dialog()).toBeNull();
		test.app.stores.ui.close_window.confirm_open = true;
		flushSync();
		const shown = await screen.findByRole('dialog');
		expect(shown).toHaveAttribute('data-slot', 'dialog-content');
		expect(screen.getByRole('heading', { name: 'Close Window' })).toBeInTheDocument();
		expect(screen.getByText('Close this window? The other Fennowick windows stay open.')).toBeInTheDocument();
		test.app.stores.ui.close_window.confirm_open = false;
		flushSync();
		await waitFor(() => expect(dialog()).toBeNull());
	});

	it.each([
		['the Cancel button', () => fireEvent.click(screen.getByRole('button', { name: 'Cancel' }))],
		['the corner close control', () => fireEvent.click(screen.getByRole('button', { name: 'Close' }))],
		['Escape', () => fireEvent.keyDown(document.activeElement ?? document.body, { key: 'Escape' })]
	])('%s cancels the close, and a later request asks again', async (_name, dismiss) => {
		test.app.stores.ui.close_window = { confirm_open: true, is_closing: false };
		render_host(test);
		await screen.findByRole('dialog');
		await dismiss();
		expect(test.executed()).toEqual([['app.cancel_close_window']]);
		expect(test.app.stores.ui.close_window).toEqual({ confirm_open: false, is_closing: false });
		await waitFor(() => expect(dialog()).toBeNull());

		test.app.stores.ui.close_window = { confirm_open: true, is_closing: false };
		flushSync();
		expect(await screen.findByRole('dialog')).toBeInTheDocument();
	});

	it('Close Window confirms and destroys the window', async () => {
		bridge = install_fake_bridge('w1');
		test.app.stores.ui.close_window = { confirm_open: true, is_closing: false };
		render_host(test);
		await fireEvent.click(await screen.findByRole('button', { name: 'Close Window' }));
		expect(test.executed()).toEqual([['app.confirm_close_window']]);
		await waitFor(() =>
			expect(bridge!.calls.map((call) => call.command)).toContain('plugin:window|destroy')
		);
		expect(test.app.stores.ui.close_window.is_closing).toBe(true);
	});
});
