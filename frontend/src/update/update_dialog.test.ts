import { fireEvent, render, screen, waitFor } from '@testing-library/svelte';
import { flushSync } from 'svelte';
import { describe, expect, it, vi } from 'vitest';
import DialogsHost from '../app_shell/dialogs_host.svelte';
import { create_test_app } from '../testing/app_fixture.svelte';
import { press_outside } from '../shared/ui/press_outside';
import WithAppContext from '../testing/with_app_context.svelte';
import UpdateDialog from './update_dialog.svelte';

const MB = 1024 * 1024;

function show(props: Partial<Record<string, unknown>> = {}) {
	const on_install = vi.fn();
	const on_dismiss = vi.fn();
	render(UpdateDialog, {
		props: {
			open: true,
			version: '0.7.0',
			notes: null,
			is_installing: false,
			downloaded_bytes: 0,
			total_bytes: null,
			error: null,
			on_install,
			on_dismiss,
			...props
		}
	});
	return { on_install, on_dismiss };
}

const paragraph = (text: string | RegExp) => screen.queryByText(text, { selector: 'p' });

describe('update dialog', () => {
	it('offers the version and both buttons', async () => {
		const { on_install, on_dismiss } = show();
		await screen.findByRole('dialog');
		expect(screen.getByRole('heading', { name: 'Update Available' })).toBeInTheDocument();
		expect(screen.getByText('Fennowick 0.7.0 is ready to install.')).toBeInTheDocument();
		const buttons = screen.getAllByRole('button').filter((button) => button.textContent?.trim() !== 'Close');
		expect(buttons.map((button) => button.textContent?.trim())).toEqual(['Later', 'Install and Restart']);
		await fireEvent.click(screen.getByRole('button', { name: 'Install and Restart' }));
		await fireEvent.click(screen.getByRole('button', { name: 'Later' }));
		expect(on_install).toHaveBeenCalledTimes(1);
		expect(on_dismiss).toHaveBeenCalledTimes(1);
		expect(paragraph(/^Downloading/)).toBeNull();
	});

	it('keeps two blanks for a missing version', async () => {
		show({ version: null });
		const description = await screen.findByText(/is ready to install\./);
		expect(description.textContent).toBe('Fennowick  is ready to install.');
	});

	it.each([
		[null, false],
		['', false],
		['Line one\nLine two', true]
	])('shows notes %j only when there are some', async (notes, shown) => {
		show({ notes });
		await screen.findByRole('dialog');
		const found = document.querySelector('p.whitespace-pre-wrap');
		expect(found !== null).toBe(shown);
		if (shown) {
			expect(found?.textContent).toBe('Line one\nLine two');
			expect(found?.className).toBe('text-muted-foreground max-h-48 overflow-y-auto text-sm whitespace-pre-wrap');
		}
	});

	it.each([
		[3 * MB, null, 'Downloading 3.0 MB'],
		[3 * MB, 12 * MB, 'Downloading 3.0 MB of 12.0 MB'],
		[1536, 12 * MB, 'Downloading 1.5 KB of 12.0 MB']
	])('reads %d of %j as "%s" while installing, with both buttons disabled', async (downloaded, total, text) => {
		show({ is_installing: true, downloaded_bytes: downloaded, total_bytes: total });
		await screen.findByRole('dialog');
		expect(paragraph(text)).toHaveClass('text-muted-foreground', 'text-sm');
		expect(screen.getByRole('button', { name: 'Later' })).toBeDisabled();
		expect(screen.getByRole('button', { name: 'Installing' })).toBeDisabled();
	});

	it('shows the error of a failed install', async () => {
		show({ error: "The update's signature does not match the downloaded file" });
		await screen.findByRole('dialog');
		expect(paragraph("The update's signature does not match the downloaded file")).toHaveClass(
			'text-destructive',
			'text-sm'
		);
	});

	it.each([
		['Escape', () => fireEvent.keyDown(document.activeElement ?? document.body, { key: 'Escape' })],
		['the corner button', () => fireEvent.click(screen.getByRole('button', { name: 'Close' }))]
	])('asks to dismiss on %s', async (_name, close) => {
		const { on_dismiss } = show({ is_installing: true });
		await screen.findByRole('dialog');
		await close();
		expect(on_dismiss).toHaveBeenCalledTimes(1);
	});
});

const settle = () => new Promise((resolve) => setTimeout(resolve, 50));

const CLOSE_REQUESTS: [string, () => unknown][] = [
	['Escape', () => fireEvent.keyDown(document.activeElement ?? document.body, { key: 'Escape' })],
	['the corner button', () => fireEvent.click(screen.getByRole('button', { name: 'Close' }))],
	['a press outside', () => press_outside(document.body)]
];

describe('update dialog: close requests', () => {
	it.each(CLOSE_REQUESTS)('stays shown after %s until its state closes it', async (_name, close) => {
		const { on_dismiss } = show({ is_installing: true });
		await screen.findByRole('dialog');
		await close();
		await settle();
		expect(on_dismiss).toHaveBeenCalledTimes(1);
		expect(screen.getByRole('dialog')).toBeInTheDocument();
		expect(screen.getByRole('button', { name: 'Installing' })).toBeDisabled();
	});
});

describe('dialogs host: update dialog', () => {
	it.each(CLOSE_REQUESTS)('%s does nothing while installing and dismisses otherwise', async (_name, close) => {
		const test = create_test_app({ run_actions: true });
		render(WithAppContext, { props: { app: test.app, component: DialogsHost, child_props: {} } });
		const installing = {
			open: true,
			version: '0.7.0',
			notes: null,
			is_installing: true,
			downloaded_bytes: 0,
			total_bytes: null,
			error: null
		};
		test.app.stores.ui.update_dialog = installing;
		flushSync();
		await screen.findByRole('dialog');
		await close();
		await settle();
		expect(test.executed()).toEqual([['update.dismiss']]);
		expect(test.app.stores.ui.update_dialog).toEqual(installing);
		expect(screen.getByRole('dialog')).toBeInTheDocument();

		test.app.stores.ui.update_dialog = { ...installing, is_installing: false, error: 'offline' };
		flushSync();
		await close();
		await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
		expect(test.app.stores.ui.update_dialog.open).toBe(false);
	});

	it('shows the window state and executes the update actions', async () => {
		const test = create_test_app();
		render(WithAppContext, { props: { app: test.app, component: DialogsHost, child_props: {} } });
		expect(screen.queryByRole('dialog')).toBeNull();
		test.app.stores.ui.update_dialog = {
			open: true,
			version: '0.7.0',
			notes: null,
			is_installing: false,
			downloaded_bytes: 0,
			total_bytes: null,
			error: 'Could not download the update: offline'
		};
		flushSync();
		await screen.findByRole('dialog');
		expect(screen.getByText('Could not download the update: offline')).toBeInTheDocument();
		await fireEvent.click(screen.getByRole('button', { name: 'Install and Restart' }));
		await fireEvent.click(screen.getByRole('button', { name: 'Later' }));
		expect(test.executed()).toEqual([['update.install'], ['update.dismiss']]);

		test.app.stores.ui.update_dialog = { ...test.app.stores.ui.update_dialog, open: false };
		flushSync();
		await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
	});
});
