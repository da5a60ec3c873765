import { fireEvent, render, screen, waitFor, within } from '@testing-library/svelte';
import { flushSync } from 'svelte';
import { afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { install_fake_bridge, type FakeBridge } from '../testing/fake_bridge';
import { ACTION_IDS } from '../core/action_ids';
import DialogsHost from './dialogs_host.svelte';
import { TEST_ROOT, create_test_app, type TestApp } from '../testing/app_fixture.svelte';
import { install_match_media, warm_up } from '../testing/dom';
import WithAppContext from '../testing/with_app_context.svelte';

function render_host(test: TestApp) {
	return render(WithAppContext, { props: { app: test.app, component: DialogsHost, child_props: {} } });
}

const dialog = () => screen.queryByRole('dialog');

beforeAll(() =>
	warm_up(() => {
		install_match_media();
		const test = create_test_app({ run_actions: true });
		test.app.stores.ui.close_window.confirm_open = true;
		render_host(test);
		return screen.findByRole('dialog');
	})
);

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
		await waitFor(() => expect(bridge!.calls.map((call) => call.command)).toContain('plugin:window|destroy'));
		expect(test.app.stores.ui.close_window.is_closing).toBe(true);
	});
});

describe('dialogs host: vault dialogs', () => {
	let test: TestApp;

	beforeEach(() => {
		install_match_media();
		test = create_test_app({ stand_ins: [ACTION_IDS.omnibar_open] });
	});

	it('mounts the vault dialog and the dashboard only while a root is open', async () => {
		test.app.stores.ui.change_vault.open = true;
		test.app.stores.ui.vault_dashboard = { open: true };
		render_host(test);
		expect(dialog()).toBeNull();
		test.vault.set_vault(TEST_ROOT);
		test.vault.set_recent_vaults([TEST_ROOT]);
		flushSync();
		expect(await screen.findByRole('dialog', { name: 'Select Vault' })).toBeInTheDocument();
		expect(screen.getByRole('dialog', { name: 'Work' })).toBeInTheDocument();
	});

	it('wires the vault dialog to the vault actions', async () => {
		const other = { ...TEST_ROOT, id: 'b'.repeat(64), name: 'Other', path: '/home/me/Other' };
		test.vault.set_vault(TEST_ROOT);
		test.vault.set_recent_vaults([TEST_ROOT, other]);
		test.app.stores.ui.change_vault.open = true;
		render_host(test);
		const shown = await screen.findByRole('dialog', { name: 'Select Vault' });
		// The open vault is marked and cannot be selected or removed.
		expect(within(shown).getByRole('button', { name: /^Work/ })).toBeDisabled();
		await fireEvent.click(within(shown).getByRole('button', { name: /^Other/ }));
		await fireEvent.click(within(shown).getByRole('button', { name: 'Choose Vault Directory' }));
		await fireEvent.click(within(shown).getByRole('button', { name: 'Close' }));
		expect(test.executed()).toEqual([['vault.select', other.id], ['vault.choose'], ['vault.close_change']]);
	});

	it('wires the unsaved-changes answers, without a root as well', async () => {
		test.app.stores.ui.change_vault = {
			open: false,
			confirm_discard_open: true,
			is_loading: false,
			error: null,
			unsaved_note_label: 'Plan'
		};
		render_host(test);
		await screen.findByRole('dialog', { name: 'Unsaved Changes' });
		await fireEvent.click(screen.getByRole('button', { name: 'Save & Switch' }));
		await fireEvent.click(screen.getByRole('button', { name: "Don't Save" }));
		await fireEvent.click(screen.getByRole('button', { name: 'Cancel' }));
		expect(test.executed()).toEqual([
			['vault.confirm_save_change'],
			['vault.confirm_discard_change'],
			['vault.cancel_discard_change']
		]);
	});

	it('shows the open root on the dashboard and closes it through the UI action', async () => {
		test.vault.set_vault(TEST_ROOT);
		test.app.stores.ui.vault_dashboard = { open: true };
		render_host(test);
		const shown = await screen.findByRole('dialog', { name: 'Work' });
		expect(within(shown).getByText('/home/me/Work')).toBeInTheDocument();
		await fireEvent.click(within(shown).getByRole('button', { name: 'Search Vault' }));
		expect(test.executed()).toEqual([['omnibar.open'], ['ui.close_vault_dashboard']]);
	});
});

describe('dialogs host: name fields', () => {
	beforeEach(() => install_match_media());

	// The name goes through the UI store key by key; the field keeps the caret where typing left it.
	it.each([
		[
			'create',
			(test: TestApp) =>
				(test.app.stores.ui.create_folder_dialog = {
					...test.app.stores.ui.create_folder_dialog,
					open: true,
					parent_path: 'docs'
				})
		],
		[
			'rename',
			(test: TestApp) =>
				(test.app.stores.ui.rename_folder_dialog = {
					...test.app.stores.ui.rename_folder_dialog,
					open: true,
					folder_path: 'docs/old',
					new_name: ''
				})
		],
		[
			'document rename',
			(test: TestApp) =>
				(test.app.stores.ui.rename_note_dialog = {
					...test.app.stores.ui.rename_note_dialog,
					open: true,
					note: { id: 'docs/old.md', path: 'docs/old.md', name: 'old', title: 'old', mtime_ms: 1, size_bytes: 1 },
					new_name: ''
				})
		]
	])('typing into the %s dialog keeps every key', async (_name, open) => {
		const test = create_test_app({ run_actions: true });
		test.vault.vault = TEST_ROOT;
		open(test);
		render_host(test);
		const field = await screen.findByRole('textbox');
		await waitFor(() => expect(document.activeElement).toBe(field));
		for (const typed of ['A', 'Ar', 'Arc']) {
			(field as HTMLInputElement).value = typed;
			(field as HTMLInputElement).setSelectionRange(typed.length, typed.length);
			await fireEvent.input(field);
			await new Promise((resolve) => setTimeout(resolve, 0));
			flushSync();
			expect([(field as HTMLInputElement).selectionStart, (field as HTMLInputElement).selectionEnd]).toEqual([
				typed.length,
				typed.length
			]);
		}
		expect((field as HTMLInputElement).value).toBe('Arc');
	});
});
