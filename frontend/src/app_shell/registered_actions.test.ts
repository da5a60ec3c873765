// Every control of the document window's views and every default key binding either runs an
// action the window registered, or is disabled and leaves its key alone.
import { fireEvent, render } from '@testing-library/svelte';
import { flushSync } from 'svelte';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { DEFAULT_HOTKEYS, SHIFTED_KEY_MAP, hotkey_from_event, type HotkeyKeyEvent } from '../hotkeys';
import { TEST_ROOT, create_test_app, type TestApp } from '../testing/app_fixture.svelte';
import { install_match_media } from '../testing/dom';
import WithAppContext from '../testing/with_app_context.svelte';
import type { SidebarView } from '../core/ui_layout';
import AppShell from './app_shell.svelte';

const UNSHIFTED_TO_SHIFTED = new Map([...SHIFTED_KEY_MAP].map(([produced, key]) => [key, produced]));

/** The key-down event that the key string names, as a US keyboard gives it. */
function key_event_for(key_string: string): HotkeyKeyEvent {
	const parts = key_string.split('+');
	const base = parts.at(-1)!;
	const modifiers = new Set(parts.slice(0, -1));
	const shift = modifiers.has('Shift');
	let key = base === 'Space' ? ' ' : base;
	if (key.length === 1) key = shift ? (UNSHIFTED_TO_SHIFTED.get(key) ?? key.toUpperCase()) : key.toLowerCase();
	const code = /^[A-Z]$/.test(base) ? `Key${base}` : /^[0-9]$/.test(base) ? `Digit${base}` : '';
	return {
		key,
		code,
		ctrlKey: modifiers.has('CmdOrCtrl'),
		metaKey: false,
		altKey: modifiers.has('Alt'),
		shiftKey: shift
	};
}

const CONTROLS = 'button:not(:disabled), [role="menuitem"]:not([aria-disabled="true"]), a[href]';

/** Presses every enabled control once, including those that pressing others brings up. */
async function press_every_control(): Promise<number> {
	const pressed = new Set<Element>();
	for (let round = 0; round < 10; round++) {
		const fresh = [...document.body.querySelectorAll(CONTROLS)].filter((control) => !pressed.has(control));
		if (fresh.length === 0) break;
		for (const control of fresh) {
			pressed.add(control);
			if (control.isConnected) await fireEvent.click(control);
		}
	}
	return pressed.size;
}

/** Presses every key of the default bindings, the launcher's letters and the digit keys. */
function press_every_key(): { key: string; id: string; consumed: boolean }[] {
	const presses = DEFAULT_HOTKEYS.flatMap((binding) => binding.keys.map((key) => ({ key, id: binding.action_id })));
	const extra = ['N', 'O', ...Array.from({ length: 9 }, (_, index) => `CmdOrCtrl+${index + 1}`)];
	return [...presses, ...extra.map((key) => ({ key, id: '' }))].map(({ key, id }) => {
		const init = key_event_for(key);
		expect(hotkey_from_event(init)).toBe(key);
		const event = new KeyboardEvent('keydown', { bubbles: true, cancelable: true, ...init });
		document.body.dispatchEvent(event);
		return { key, id, consumed: event.defaultPrevented };
	});
}

describe('controls and keys of the document window', () => {
	let test: TestApp;

	beforeEach(() => {
		install_match_media();
		test = create_test_app();
		test.settings.hotkeys_config = { bindings: DEFAULT_HOTKEYS };
		test.app.stores.ui.startup = { status: 'idle', error: null };
		test.vault.set_recent_vaults([
			{ ...TEST_ROOT, id: 'a'.repeat(64), name: 'Work' },
			{ ...TEST_ROOT, id: 'b'.repeat(64), name: 'Home', path: '/home/me/Home' }
		]);
		test.vault.set_pinned_vault_ids(['b'.repeat(64)]);
	});

	afterEach(() => {
		document.body.innerHTML = '';
	});

	const unregistered = () => test.executed().filter(([id]) => !test.app.action_registry.has(id as string));

	const states: [string, (test: TestApp) => void][] = [
		['the launcher', () => {}],
		...(['explorer', 'outline', 'dashboard', 'starred'] as SidebarView[]).map(
			(view): [string, (test: TestApp) => void] => [
				`the ${view} view`,
				(t) => {
					t.vault.set_vault(TEST_ROOT);
					t.app.stores.ui.set_sidebar_view(view);
				}
			]
		),
		[
			'the vault dialog',
			(t) => {
				t.vault.set_vault(TEST_ROOT);
				t.app.stores.ui.change_vault = { ...t.app.stores.ui.change_vault, open: true };
			}
		],
		[
			'the vault dashboard',
			(t) => {
				t.vault.set_vault(TEST_ROOT);
				t.app.stores.ui.vault_dashboard = { open: true };
			}
		],
		[
			'the unsaved-changes question',
			(t) => (t.app.stores.ui.change_vault = { ...t.app.stores.ui.change_vault, confirm_discard_open: true })
		],
		['the close-window question', (t) => (t.app.stores.ui.close_window = { confirm_open: true, is_closing: false })],
		[
			'the command palette',
			(t) => {
				t.vault.set_vault(TEST_ROOT);
				t.app.stores.ui.omnibar = { open: true, query: '', selected_index: 0, mode: 'command' };
			}
		],
		[
			'the find-in-file bar',
			(t) => {
				t.vault.set_vault(TEST_ROOT);
				t.app.stores.ui.find_in_file = { open: true, query: 'a', selected_match_index: 0 };
				t.app.stores.search.set_in_file_matches([{ line: 1, column: 1 }]);
			}
		],
		[
			'the update dialog',
			(t) => (t.app.stores.ui.update_dialog = { ...t.app.stores.ui.update_dialog, open: true, version: '9.0.0' })
		]
	];

	it.each(states)('with %s, every enabled control runs a registered action', async (_name, arrange) => {
		arrange(test);
		render(WithAppContext, { props: { app: test.app, component: AppShell, child_props: {} } });
		flushSync();
		expect(await press_every_control()).toBeGreaterThan(0);
		expect(unregistered()).toEqual([]);
	});

	it.each([
		['without a root', false],
		['with a root', true]
	])('%s, a key runs a registered action or is left alone', (_name, with_root) => {
		if (with_root) test.vault.set_vault(TEST_ROOT);
		render(WithAppContext, { props: { app: test.app, component: AppShell, child_props: {} } });
		const presses = press_every_key();
		expect(unregistered()).toEqual([]);
		const consumed_without_action = presses.filter(
			(press) => press.id !== '' && press.consumed && !test.app.action_registry.has(press.id)
		);
		expect(consumed_without_action).toEqual([]);
		// The registered bindings still run once the others were pressed.
		test.forget_executed();
		document.body.dispatchEvent(
			new KeyboardEvent('keydown', { bubbles: true, cancelable: true, ...key_event_for('CmdOrCtrl+=') })
		);
		expect(test.executed()).toEqual([['zoom.in']]);
	});
});
