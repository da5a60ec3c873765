import { fireEvent, render, screen, within } from '@testing-library/svelte';
import { flushSync } from 'svelte';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { ACTION_IDS } from '../core/action_ids';
import { DEFAULT_HOTKEYS } from '../hotkeys';
import type { Vault } from '../vault/vault_types';
import AppShell from './app_shell.svelte';
import { TEST_ROOT, create_test_app, type TestApp } from '../testing/app_fixture.svelte';
import { install_match_media } from '../testing/dom';
import WithAppContext from '../testing/with_app_context.svelte';

function render_shell(test: TestApp) {
	return render(WithAppContext, { props: { app: test.app, component: AppShell, child_props: {} } });
}

/** Renders the shell and forgets what mounting executed. */
function mount_shell(test: TestApp) {
	const result = render_shell(test);
	test.forget_executed();
	return result;
}

function key(init: KeyboardEventInit & { key: string }, target: EventTarget = document.body) {
	const event = new KeyboardEvent('keydown', { bubbles: true, cancelable: true, ...init });
	target.dispatchEvent(event);
	return event;
}

describe('app shell', () => {
	let test: TestApp;

	beforeEach(() => {
		install_match_media();
		test = create_test_app();
	});

	afterEach(() => {
		document.body.innerHTML = '';
	});

	it('executes app.mounted once mounted', () => {
		render_shell(test);
		expect(test.executed()).toEqual([['app.mounted']]);
	});

	it.each([
		['loading', false, 'startup'],
		['loading', true, 'startup'],
		['idle', false, 'launcher'],
		['error', false, 'launcher'],
		['idle', true, 'workspace']
	] as const)('with start-up %s and root %s shows the %s', (status, with_root, region) => {
		test.app.stores.ui.startup = { status, error: status === 'error' ? 'boom' : null };
		test.vault.vault = with_root ? TEST_ROOT : null;
		const { container } = render_shell(test);
		const shown = {
			startup: container.querySelector('.AppShell__startup[aria-busy="true"]') !== null,
			launcher: container.querySelector('.AppShell__launcher') !== null,
			workspace: container.querySelector('main.AppShell__workspace .ActivityBar') !== null
		};
		expect(shown).toEqual({ startup: false, launcher: false, workspace: false, [region]: true });
		expect(container.querySelector('.AppShell__title-bar')).toBeNull();
	});

	it('follows the store from cover to launcher to workspace', () => {
		const { container } = render_shell(test);
		expect(container.querySelector('.AppShell__startup')).not.toBeNull();
		test.app.stores.ui.startup = { status: 'idle', error: null };
		flushSync();
		expect(container.querySelector('.AppShell__launcher')).not.toBeNull();
		test.vault.vault = TEST_ROOT;
		flushSync();
		expect(container.querySelector('.AppShell__launcher')).toBeNull();
		expect(screen.getByRole('button', { name: 'Select vault root' })).toHaveTextContent('Work');
	});

	it('mounts the closed dialogs after the first frame of a start, and one opened meanwhile then shows', async () => {
		test.vault.vault = TEST_ROOT;
		render_shell(test);
		test.app.stores.ui.help_dialog = { open: true };
		flushSync();
		expect(screen.queryByRole('dialog', { name: 'Help' })).toBeNull();
		test.app.stores.ui.startup = { status: 'idle', error: null };
		flushSync();
		// The frame that shows the workspace builds none of them.
		expect(document.querySelector('main.AppShell__workspace .ActivityBar')).not.toBeNull();
		expect(screen.queryByRole('dialog', { name: 'Help' })).toBeNull();
		expect(await screen.findByRole('dialog', { name: 'Help' })).toBeInTheDocument();
	});

	it('mounts the dialogs at once in a window past its start', () => {
		test.app.stores.ui.startup = { status: 'idle', error: null };
		test.app.stores.ui.help_dialog = { open: true };
		render_shell(test);
		flushSync();
		expect(screen.getByRole('dialog', { name: 'Help' })).toBeInTheDocument();
	});

	describe('launcher keys', () => {
		beforeEach(() => {
			test.app.stores.ui.startup = { status: 'idle', error: null };
		});

		it.each([
			[{ key: 'n' }, ['vault.new_scratch_file']],
			[{ key: 'O', shiftKey: true }, ['note.open_external']],
			[{ key: 'n', metaKey: true }, null],
			[{ key: 'n', repeat: true }, null]
		])('%o', (init, action) => {
			test = create_test_app({ stand_ins: [ACTION_IDS.note_open_external] });
			test.app.stores.ui.startup = { status: 'idle', error: null };
			mount_shell(test);
			const event = key(init);
			expect(test.executed()).toEqual(action === null ? [] : [action]);
			expect(event.defaultPrevented).toBe(action !== null);
		});

		it("run O through the window's own Open File", () => {
			mount_shell(test);
			expect(key({ key: 'o' }).defaultPrevented).toBe(true);
			expect(test.executed()).toEqual([['note.open_external']]);
		});

		it.each([
			['a root is open', (t: TestApp) => (t.vault.vault = TEST_ROOT)],
			['a dialog is open', (t: TestApp) => (t.app.stores.ui.help_dialog = { open: true })],
			['the palette is open', (t: TestApp) => (t.app.stores.ui.omnibar.open = true)],
			['a root is being opened', (t: TestApp) => (t.app.stores.ui.change_vault.is_loading = true)]
		])('do nothing while %s', (_name, arrange) => {
			arrange(test);
			mount_shell(test);
			key({ key: 'n' });
			expect(test.executed()).toEqual([]);
		});

		it('do nothing inside a text field', () => {
			mount_shell(test);
			const input = document.createElement('input');
			document.body.append(input);
			key({ key: 'n' }, input);
			expect(test.executed()).toEqual([]);
		});
	});

	describe('hotkeys', () => {
		beforeEach(() => {
			test = create_test_app({ stand_ins: [ACTION_IDS.find_in_file_toggle, ACTION_IDS.note_request_save] });
			test.app.stores.ui.startup = { status: 'idle', error: null };
			test.vault.vault = TEST_ROOT;
			test.settings.hotkeys_config = { bindings: DEFAULT_HOTKEYS };
		});

		it.each([
			['nothing is open', () => {}, true],
			[
				'the close-window confirmation is open',
				(t: TestApp) => (t.app.stores.ui.close_window.confirm_open = true),
				false
			],
			['a native dialog is up', (t: TestApp) => (t.app.stores.ui.system_dialog_open = true), false],
			['only the vault dashboard is open', (t: TestApp) => (t.app.stores.ui.vault_dashboard = { open: true }), true],
			['only the update dialog is open', (t: TestApp) => (t.app.stores.ui.update_dialog.open = true), true]
		])('run while %s: %s', (_name, arrange, runs) => {
			arrange(test);
			mount_shell(test);
			const event = key({ key: 'f', ctrlKey: true });
			expect(event.defaultPrevented).toBe(true);
			expect(test.executed()).toEqual(runs ? [['find_in_file.toggle']] : []);
		});

		it('run bubble bindings after the page let the key through', () => {
			mount_shell(test);
			key({ key: 's', ctrlKey: true });
			expect(test.executed()).toEqual([['note.request_save']]);
		});

		it('leave the key of an action the window does not have alone', () => {
			const absent = { ...DEFAULT_HOTKEYS[0], action_id: 'absent.action', keys: ['Alt+Shift+J'] };
			test.settings.hotkeys_config = { bindings: [...DEFAULT_HOTKEYS, absent] as typeof DEFAULT_HOTKEYS };
			mount_shell(test);
			const unbound = key({ key: 'J', code: 'KeyJ', altKey: true, shiftKey: true });
			expect(unbound.defaultPrevented).toBe(false);
			expect(test.executed()).toEqual([]);
			expect(key({ key: 'f', ctrlKey: true }).defaultPrevented).toBe(true);
			// The palette's keys are the palette's once it is there.
			expect(key({ key: 'p', ctrlKey: true }).defaultPrevented).toBe(true);
			expect(test.executed()).toEqual([['find_in_file.toggle'], ['omnibar.open']]);
		});

		it('need a root except for the zoom keys', () => {
			test.vault.vault = null;
			mount_shell(test);
			const search = key({ key: 'p', ctrlKey: true });
			key({ key: '=', ctrlKey: true });
			expect(search.defaultPrevented).toBe(false);
			expect(test.executed()).toEqual([['zoom.in']]);
		});

		it('switch tabs by digit, or pinned vaults without tabs', () => {
			mount_shell(test);
			key({ key: '3', ctrlKey: true });
			expect(test.executed()).toEqual([['vault.select_pinned_slot', 2]]);
		});

		it('close the vault switcher with Ctrl+W', () => {
			test.app.stores.ui.change_vault.open = true;
			mount_shell(test);
			key({ key: 'w', ctrlKey: true, shiftKey: true });
			expect(test.executed()).toEqual([['vault.close_change']]);
		});
	});

	describe('launcher', () => {
		const vault = (id: string, overrides: Partial<Vault> = {}): Vault => ({
			...TEST_ROOT,
			id,
			name: id,
			path: `/v/${id}`,
			...overrides
		});

		beforeEach(() => {
			test.app.stores.ui.startup = { status: 'idle', error: null };
			test.vault.set_recent_vaults([vault('alpha'), vault('beta')]);
		});

		it('lists the known vaults and executes what the user asks for', async () => {
			test = create_test_app({ stand_ins: [ACTION_IDS.note_open_external] });
			test.app.stores.ui.startup = { status: 'idle', error: null };
			test.vault.set_recent_vaults([vault('alpha'), vault('beta')]);
			const { container } = mount_shell(test);
			const launcher = container.querySelector('.AppShell__launcher') as HTMLElement;
			const rows = [...launcher.querySelectorAll<HTMLElement>('.VaultPanel__vault-item')];
			expect(rows.map((row) => row.dataset.vaultId)).toEqual(['alpha', 'beta']);
			await fireEvent.click(within(rows[1]).getByRole('button', { name: /^beta/ }));
			await fireEvent.click(within(rows[0]).getByRole('button', { name: 'Pin vault' }));
			await fireEvent.click(within(rows[0]).getByRole('button', { name: 'Remove vault from list' }));
			await fireEvent.click(within(launcher).getByRole('button', { name: 'Choose Vault Directory' }));
			await fireEvent.click(within(launcher).getByRole('button', { name: 'New File' }));
			await fireEvent.click(within(launcher).getByRole('button', { name: 'Open File' }));
			expect(test.executed()).toEqual([
				['vault.select', 'beta'],
				['vault.toggle_pin', 'alpha'],
				['vault.remove_from_registry', 'alpha'],
				['vault.choose'],
				['vault.new_scratch_file'],
				['note.open_external']
			]);
		});

		it('shows the start-up error before the vault-change error, and disables itself while switching', () => {
			test.app.stores.ui.startup = { status: 'error', error: 'App startup failed' };
			test.app.stores.ui.change_vault = {
				...test.app.stores.ui.change_vault,
				error: 'vault not found',
				is_loading: true
			};
			mount_shell(test);
			expect(screen.getByRole('alert')).toHaveTextContent('App startup failed');
			expect(screen.getByRole('button', { name: 'Choose Vault Directory' })).toBeDisabled();
			test.app.stores.ui.startup = { status: 'idle', error: null };
			flushSync();
			expect(screen.getByRole('alert')).toHaveTextContent('vault not found');
		});
	});

	it('opens web links in the system browser and keeps the page where it is', async () => {
		test = create_test_app({ stand_ins: [ACTION_IDS.shell_open_url] });
		test.app.stores.ui.startup = { status: 'idle', error: null };
		mount_shell(test);
		const link = document.createElement('a');
		link.href = 'https://example.com/docs';
		document.body.append(link);
		const followed = await fireEvent.click(link);
		expect(followed).toBe(false);
		expect(test.executed()).toEqual([['shell.open_url', 'https://example.com/docs']]);
	});

	it('removes its window handlers when destroyed', () => {
		test.app.stores.ui.startup = { status: 'idle', error: null };
		const { unmount } = mount_shell(test);
		unmount();
		key({ key: 'n' });
		const link = document.createElement('a');
		link.href = 'https://example.com';
		document.body.append(link);
		link.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true }));
		expect(test.executed()).toEqual([]);
	});
});
