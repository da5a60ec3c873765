import { afterEach, describe, expect, it } from 'vitest';
import { ActionRegistry } from '../core/action_registry';
import { merge_hotkey_overrides } from './binding_map';
import { DEFAULT_HOTKEYS } from './default_hotkeys';
import { HotkeyDispatcher } from './hotkey_dispatcher';
import type { HotkeyOverride, HotkeysConfig } from './hotkey_types';

interface WindowState {
	config: HotkeysConfig;
	enabled: boolean;
	blocked: boolean;
	omnibar_open: boolean;
	vault_switcher_open: boolean;
	has_tabs: boolean;
}

type Target = 'body' | 'input' | 'stopper' | 'preventer';

const teardown: Array<() => void> = [];
afterEach(() => {
	while (teardown.length > 0) teardown.pop()!();
});

function flush(): Promise<void> {
	return new Promise((resolve) => setTimeout(resolve, 0));
}

/** A window with the dispatcher installed the way the app shell installs it, and real actions. */
function open_window(
	state_overrides: Partial<WindowState> = {},
	unavailable: string[] = [],
	unregistered: string[] = []
) {
	const state: WindowState = {
		config: merge_hotkey_overrides(DEFAULT_HOTKEYS, []),
		enabled: true,
		blocked: false,
		omnibar_open: false,
		vault_switcher_open: false,
		has_tabs: true,
		...state_overrides
	};
	const ran: string[] = [];
	const registry = new ActionRegistry();
	for (const binding of DEFAULT_HOTKEYS) {
		if (unregistered.includes(binding.action_id)) continue;
		registry.register({
			id: binding.action_id,
			label: binding.label,
			when: unavailable.includes(binding.action_id) ? () => false : undefined,
			execute: () => {
				ran.push(binding.action_id);
			}
		});
	}
	const dispatcher = new HotkeyDispatcher({
		hotkeys_config: () => state.config,
		is_enabled: () => state.enabled,
		is_blocked: () => state.blocked,
		is_omnibar_open: () => state.omnibar_open,
		is_vault_switcher_open: () => state.vault_switcher_open,
		has_tabs: () => state.has_tabs,
		action_registry: registry,
		on_close_vault_switcher: () => ran.push('close vault switcher'),
		on_select_pinned_vault: (slot) => ran.push(`pinned vault ${slot}`),
		on_switch_to_tab: (index) => ran.push(`tab ${index}`)
	});
	window.addEventListener('keydown', dispatcher.handle_keydown_capture, true);
	window.addEventListener('keydown', dispatcher.handle_keydown);

	const targets: Record<Target, HTMLElement> = {
		body: document.body,
		input: document.createElement('input'),
		// An editor that handles the key itself.
		stopper: document.createElement('div'),
		// An element that cancels the default but lets the key bubble on.
		preventer: document.createElement('div')
	};
	const seen_by_target: KeyboardEvent[] = [];
	for (const name of ['input', 'stopper', 'preventer'] as const) {
		document.body.append(targets[name]);
		targets[name].addEventListener('keydown', (event) => {
			seen_by_target.push(event);
			if (name === 'stopper') event.stopPropagation();
			if (name === 'preventer') event.preventDefault();
		});
	}
	targets.input.focus();

	teardown.push(() => {
		window.removeEventListener('keydown', dispatcher.handle_keydown_capture, true);
		window.removeEventListener('keydown', dispatcher.handle_keydown);
		for (const name of ['input', 'stopper', 'preventer'] as const) targets[name].remove();
	});

	async function press(init: KeyboardEventInit, target: Target = 'body') {
		const event = new KeyboardEvent('keydown', { bubbles: true, cancelable: true, ...init });
		seen_by_target.length = 0;
		targets[target].dispatchEvent(event);
		await flush();
		const outcome = {
			ran: [...ran],
			prevented: event.defaultPrevented,
			reached_target: seen_by_target.includes(event)
		};
		ran.length = 0;
		return outcome;
	}

	return { state, press, dispatcher };
}

const ctrl = (key: string, rest: KeyboardEventInit = {}): KeyboardEventInit => ({
	key,
	code: /^[a-z]$/i.test(key) ? `Key${key.toUpperCase()}` : /^[0-9]$/.test(key) ? `Digit${key}` : '',
	ctrlKey: true,
	...rest
});

describe('HotkeyDispatcher', () => {
	it.each<[string, Partial<WindowState>, KeyboardEventInit, Target, string[], boolean]>([
		// [situation, window state, key, target, ran, prevented]
		['capture binding', {}, ctrl('p'), 'body', ['omnibar.open'], true],
		[
			'capture binding with the Command key',
			{},
			{ key: 'p', code: 'KeyP', metaKey: true },
			'body',
			['omnibar.open'],
			true
		],
		['capture binding in a focused text field', {}, ctrl('p'), 'input', ['omnibar.open'], true],
		['capture binding over an element that stops the key', {}, ctrl('p'), 'stopper', ['omnibar.open'], true],
		['bubble binding', {}, ctrl('s'), 'body', ['note.request_save'], true],
		['bubble binding in a focused text field', {}, ctrl('s'), 'input', ['note.request_save'], true],
		[
			'bubble binding after an element only prevented the default',
			{},
			ctrl('s'),
			'preventer',
			['note.request_save'],
			true
		],
		['bubble binding that an element stopped', {}, ctrl('s'), 'stopper', [], false],
		[
			'held key repeats its action',
			{},
			ctrl('B', { shiftKey: true, repeat: true }),
			'body',
			['ui.toggle_sidebar'],
			true
		],
		[
			'print on this platform',
			{},
			{ key: 'P', code: 'KeyP', altKey: true, shiftKey: true },
			'body',
			['note.print'],
			true
		],
		['function key alone', {}, { key: 'F1', code: 'F1' }, 'input', ['help.open'], true],
		['unbound key', {}, ctrl('k'), 'body', [], false],
		['Ctrl+B is left to the editor', {}, ctrl('b'), 'body', [], false],
		['dialog or native file dialog open swallows capture keys', { blocked: true }, ctrl('f'), 'body', [], true],
		['dialog open swallows bubble keys', { blocked: true }, ctrl('s'), 'body', [], true],
		[
			'palette open lets capture bindings run',
			{ blocked: true, omnibar_open: true },
			ctrl('P', { shiftKey: true }),
			'input',
			['omnibar.toggle'],
			true
		],
		['palette open swallows bubble bindings', { blocked: true, omnibar_open: true }, ctrl('s'), 'input', [], true],
		[
			'no root: everywhere binding runs',
			{ enabled: false },
			{ key: '=', code: 'Equal', ctrlKey: true },
			'body',
			['zoom.in'],
			true
		],
		['no root: other capture binding is left alone', { enabled: false }, ctrl('p'), 'body', [], false],
		['no root: bubble binding is left alone', { enabled: false }, ctrl('s'), 'body', [], false],
		[
			'settings not loaded: nothing runs',
			{ config: { bindings: [] } },
			{ key: '=', code: 'Equal', ctrlKey: true },
			'body',
			[],
			false
		],
		[
			'vault switcher open: Ctrl+W closes it',
			{ vault_switcher_open: true },
			ctrl('w'),
			'body',
			['close vault switcher'],
			true
		],
		[
			'vault switcher open: Ctrl+Shift+W closes it, not a tab',
			{ vault_switcher_open: true },
			ctrl('W', { shiftKey: true }),
			'body',
			['close vault switcher'],
			true
		],
		[
			'vault switcher open without a root',
			{ vault_switcher_open: true, enabled: false },
			ctrl('w'),
			'body',
			['close vault switcher'],
			true
		],
		['vault switcher closed: Ctrl+W closes the tab', {}, ctrl('w'), 'body', ['tab.close'], true],
		['Ctrl+3 with tabs', {}, ctrl('3'), 'input', ['tab 2'], true],
		['Command+3 with tabs', {}, { key: '3', code: 'Digit3', metaKey: true }, 'body', ['tab 2'], true],
		['Ctrl+3 without tabs opens pinned slot 2', { has_tabs: false }, ctrl('3'), 'body', ['pinned vault 2'], true],
		['Ctrl+5 without tabs opens pinned slot 4', { has_tabs: false }, ctrl('5'), 'body', ['pinned vault 4'], true],
		['Ctrl+7 without tabs is consumed and does nothing', { has_tabs: false }, ctrl('7'), 'body', [], true],
		['Ctrl+9 with tabs', {}, ctrl('9'), 'body', ['tab 8'], true],
		['Ctrl+3 without a root is not consumed', { enabled: false }, ctrl('3'), 'body', [], false],
		['Ctrl+3 with a dialog open is consumed and does nothing', { blocked: true }, ctrl('3'), 'body', [], true],
		[
			'Ctrl+3 with the palette open is consumed and does nothing',
			{ blocked: true, omnibar_open: true },
			ctrl('3'),
			'body',
			[],
			true
		],
		['Ctrl+Alt+3 is no tab switch', {}, ctrl('3', { altKey: true }), 'body', [], false],
		['Ctrl+Shift+3 is no tab switch', {}, ctrl('3', { shiftKey: true }), 'body', [], false],
		['Ctrl+0 is no tab switch but zoom reset', {}, ctrl('0'), 'body', ['zoom.reset'], true]
	])('%s', async (_, state, key, target, ran, prevented) => {
		const { press } = open_window(state);
		const outcome = await press(key, target);
		expect(outcome.ran).toEqual(ran);
		expect(outcome.prevented).toBe(prevented);
	});

	it('takes capture keys away from the focused element, but not bubble keys', async () => {
		const { press } = open_window();
		expect((await press(ctrl('p'), 'input')).reached_target).toBe(false);
		expect((await press(ctrl('s'), 'input')).reached_target).toBe(true);
		expect((await press(ctrl('k'), 'input')).reached_target).toBe(true);
	});

	it('consumes the key of an unavailable action without running it', async () => {
		const { press } = open_window({}, ['zoom.in']);
		expect(await press({ key: '=', code: 'Equal', ctrlKey: true })).toMatchObject({ ran: [], prevented: true });
	});

	it.each([
		['a capture binding', 'help.open', { key: 'F1', code: 'F1' }, 'body'],
		['a capture binding in a text field', 'omnibar.open', ctrl('p'), 'input'],
		['a bubble binding', 'note.request_save', ctrl('s'), 'body']
	] as const)('leaves %s of an action the window does not have alone', async (_name, id, init, target) => {
		const { press } = open_window({}, [], [id]);
		expect(await press(init, target)).toEqual({ ran: [], prevented: false, reached_target: target === 'input' });
		expect(await press({ key: '=', code: 'Equal', ctrlKey: true })).toMatchObject({ ran: ['zoom.in'] });
	});

	it.each<[string, HotkeyOverride[], KeyboardEventInit, string[], boolean]>([
		[
			'an override moves a binding to new keys',
			[{ action_id: 'tab.close', keys: ['CmdOrCtrl+Shift+K'] }],
			ctrl('K', { shiftKey: true }),
			['tab.close'],
			true
		],
		['an empty override unbinds the key', [{ action_id: 'tab.close', keys: [] }], ctrl('w'), [], false],
		[
			'the later binding of a shared key runs',
			[{ action_id: 'omnibar.open', keys: ['CmdOrCtrl+W'] }],
			ctrl('w'),
			['tab.close'],
			true
		],
		[
			'a binding recorded for Ctrl+1 never runs',
			[{ action_id: 'help.open', keys: ['CmdOrCtrl+1'] }],
			ctrl('1'),
			['tab 0'],
			true
		],
		[
			'an override with an unknown id changes nothing',
			[{ action_id: 'no.such_action', keys: ['CmdOrCtrl+K'] }],
			ctrl('k'),
			[],
			false
		]
	])('%s', async (_, overrides, key, ran, prevented) => {
		const { press } = open_window({ config: merge_hotkey_overrides(DEFAULT_HOTKEYS, overrides) });
		expect(await press(key)).toMatchObject({ ran, prevented });
	});

	it('applies a changed configuration to the next key press', async () => {
		const { state, press } = open_window({ config: { bindings: [] } });
		expect((await press(ctrl('w'))).ran).toEqual([]);
		state.config = merge_hotkey_overrides(DEFAULT_HOTKEYS, []);
		expect((await press(ctrl('w'))).ran).toEqual(['tab.close']);
		state.config = merge_hotkey_overrides(DEFAULT_HOTKEYS, [{ action_id: 'tab.close', keys: ['F4'] }]);
		expect((await press(ctrl('w'))).ran).toEqual([]);
		expect((await press({ key: 'F4', code: 'F4' })).ran).toEqual(['tab.close']);
	});

	it('ignores key-downs without a key name', async () => {
		const { dispatcher } = open_window();
		const event = new KeyboardEvent('keydown', { ctrlKey: true, cancelable: true });
		Object.defineProperty(event, 'key', { value: undefined });
		expect(() => dispatcher.handle_keydown_capture(event)).not.toThrow();
		expect(() => dispatcher.handle_keydown(event)).not.toThrow();
		expect(event.defaultPrevented).toBe(false);
	});
});
