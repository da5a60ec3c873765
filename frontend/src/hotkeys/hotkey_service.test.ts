import { beforeEach, describe, expect, it, vi } from 'vitest';
import { ACTION_IDS } from '../core/action_ids';
import { OpStore } from '../core/op_store.svelte';
import { DEFAULT_HOTKEYS, build_binding_map } from '../hotkeys';
import { HotkeyService } from './hotkey_service';
import { FakeSettingsPort } from '../testing/fake_settings_port';

let console_error: ReturnType<typeof vi.spyOn>;
beforeEach(() => {
	console_error = vi.spyOn(console, 'error').mockImplementation(() => {});
});

const logged = (text: string) => vi.waitFor(() => expect(console_error.mock.calls.flat().join('\n')).toContain(text));

const keys_of = (service: HotkeyService, overrides: { action_id: string; keys: string[] }[], action_id: string) =>
	service.merge_config(DEFAULT_HOTKEYS, overrides).bindings.find((binding) => binding.action_id === action_id)?.keys;

describe('loading and saving overrides', () => {
	it.each([
		[
			'well-formed elements only',
			[{ action_id: 'tab.close', keys: ['CmdOrCtrl+W'] }, 3, { action_id: 'tab.close' }],
			[{ action_id: 'tab.close', keys: ['CmdOrCtrl+W'] }]
		],
		[
			'unknown ids and odd keys kept, keys that are no texts dropped',
			[
				{ action_id: 'no.such', keys: ['whatever'] },
				{ action_id: 'tab.close', keys: ['A', 2] },
				{ action_id: 7, keys: [] },
				[{ action_id: 'tab.close', keys: [] }]
			],
			[{ action_id: 'no.such', keys: ['whatever'] }]
		],
		['nothing for a value that is no list', { action_id: 'tab.close', keys: [] }, []],
		['nothing when nothing is stored', undefined, []]
	])('keeps %s', async (_, stored, expected) => {
		const port = new FakeSettingsPort(stored === undefined ? {} : { hotkey_overrides: stored });
		expect(await new HotkeyService(port, new OpStore(), () => 0).load_hotkey_overrides()).toEqual(expected);
	});

	it('gives no overrides when the read fails', async () => {
		const port = new FakeSettingsPort();
		port.fail_reads = 'no back end';
		expect(await new HotkeyService(port, new OpStore(), () => 0).load_hotkey_overrides()).toEqual([]);
		await logged('[hotkey_service] Load hotkey overrides failed no back end');
	});

	it('stores the whole list under one key and reports a failure as a result', async () => {
		const port = new FakeSettingsPort();
		const service = new HotkeyService(port, new OpStore(), () => 0);
		const overrides = [{ action_id: 'tab.close', keys: [] }];
		expect(await service.save_hotkey_overrides(overrides)).toEqual({ status: 'success' });
		expect(port.writes).toEqual([{ hotkey_overrides: overrides }]);
		port.fail_writes = 'read-only';
		expect(await service.save_hotkey_overrides([])).toEqual({ status: 'failed', error: 'read-only' });
		await logged('[hotkey_service] Save hotkey overrides failed read-only');
	});
});

describe('merged bindings and conflicts', () => {
	const service = new HotkeyService(new FakeSettingsPort(), new OpStore(), () => 0);

	it('replaces the keys of overridden actions only, the later override winning', () => {
		const overrides = [
			{ action_id: ACTION_IDS.tab_close, keys: ['F2'] },
			{ action_id: 'no.such', keys: ['F4'] },
			{ action_id: ACTION_IDS.tab_close, keys: ['F3', 'Alt+W'] }
		];
		const merged = service.merge_config(DEFAULT_HOTKEYS, overrides).bindings;
		expect(merged.map((binding) => binding.action_id)).toEqual(DEFAULT_HOTKEYS.map((binding) => binding.action_id));
		expect(keys_of(service, overrides, ACTION_IDS.tab_close)).toEqual(['F3', 'Alt+W']);
		expect(merged.filter((binding, index) => binding !== DEFAULT_HOTKEYS[index])).toHaveLength(1);
		expect(build_binding_map(merged).get('F4')).toBeUndefined();
	});

	it('reports the first other binding of the same phase that has the key', () => {
		const config = service.merge_config(DEFAULT_HOTKEYS, []);
		expect(service.detect_conflict('CmdOrCtrl+P', 'capture', ACTION_IDS.omnibar_toggle, config)).toEqual({
			key: 'CmdOrCtrl+P',
			existing_action_id: ACTION_IDS.omnibar_open,
			existing_label: 'Search Files'
		});
		expect(service.detect_conflict('CmdOrCtrl+P', 'bubble', ACTION_IDS.omnibar_toggle, config)).toBeNull();
		expect(service.detect_conflict('CmdOrCtrl+P', 'capture', ACTION_IDS.omnibar_open, config)).toBeNull();
	});

	it('never reports an action left without keys', () => {
		const config = service.merge_config(DEFAULT_HOTKEYS, [{ action_id: ACTION_IDS.omnibar_open, keys: [] }]);
		expect(keys_of(service, [{ action_id: ACTION_IDS.omnibar_open, keys: [] }], ACTION_IDS.omnibar_open)).toEqual([]);
		expect(service.detect_conflict('CmdOrCtrl+P', 'capture', ACTION_IDS.omnibar_toggle, config)).toBeNull();
	});
});
