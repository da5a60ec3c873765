import { toast } from 'svelte-sonner';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { ACTION_IDS } from '../../../core/action_ids';
import { ActionRegistry } from '../../../core/action_registry';
import { OpStore } from '../../../core/op_store.svelte';
import { HotkeyService } from '../../../hotkeys/hotkey_service';
import { MISSING_MODIFIER_ERROR, MODIFIER_ONLY_ERROR } from '../../../hotkeys/key_string';
import { FakeSettingsBackend } from '../../../testing/fake_settings_backend';
import { AppSettingsStore } from '../../settings_store.svelte';
import { register_hotkey_editor_actions } from './hotkey_editor_actions';
import { TEST_BINDINGS } from './hotkey_fixture';
import { HotkeyRecorderStore } from './hotkey_recorder_store.svelte';
import { hotkey_recorder_callbacks } from './hotkey_recorder_wiring';

vi.mock('svelte-sonner', () => ({ toast: { error: vi.fn(), success: vi.fn() } }));

function editor(stored_overrides: unknown = []) {
	const backend = new FakeSettingsBackend();
	backend.global.hotkey_overrides = stored_overrides;
	const service = new HotkeyService(backend.settings_port(), new OpStore(), () => 0);
	const store = new AppSettingsStore();
	const recorder = new HotkeyRecorderStore();
	const registry = new ActionRegistry();
	register_hotkey_editor_actions({
		registry,
		settings_store: store,
		hotkey_recorder: recorder,
		hotkey_service: service,
		default_bindings: TEST_BINDINGS
	});
	const load = async () => {
		const overrides = await service.load_hotkey_overrides();
		store.set_hotkeys(overrides, service.merge_config(TEST_BINDINGS, overrides));
	};
	const run = (id: string, payload?: unknown) => registry.execute(id, payload);
	const keys_of = (action_id: string) =>
		store.hotkeys_config.bindings.find((binding) => binding.action_id === action_id)?.keys;
	return { backend, store, recorder, run, load, keys_of };
}

beforeEach(() => vi.mocked(toast.error).mockClear());

describe('recording a key', () => {
	it.each([
		['CmdOrCtrl+Q', { error: 'This hotkey is reserved by the system', pending_key: 'CmdOrCtrl+S' }],
		['Alt+F4', { error: 'This hotkey is reserved by the system', pending_key: 'CmdOrCtrl+S' }],
		['P', { error: MISSING_MODIFIER_ERROR, pending_key: 'CmdOrCtrl+S' }],
		['CmdOrCtrl+Shift', { error: MODIFIER_ONLY_ERROR, pending_key: 'CmdOrCtrl+S' }],
		['F5', { error: null, pending_key: 'F5', conflict: null }],
		[
			'CmdOrCtrl+Shift+S',
			{
				error: null,
				pending_key: 'CmdOrCtrl+Shift+S',
				conflict: { key: 'CmdOrCtrl+Shift+S', existing_action_id: 'note.save_as', existing_label: 'Save File As' }
			}
		],
		// Held by a capture-phase binding only: no conflict for a bubble-phase one.
		['CmdOrCtrl+W', { error: null, pending_key: 'CmdOrCtrl+W', conflict: null }]
	])('%s', async (key, expected) => {
		const { run, load, recorder } = editor();
		await load();
		await run(ACTION_IDS.hotkey_open_editor, { action_id: 'note.request_save', current_keys: ['CmdOrCtrl+S'] });
		await run(ACTION_IDS.hotkey_record_key, { action_id: 'note.request_save', key, phase: 'bubble' });
		expect(recorder.state).toMatchObject({ open: true, action_id: 'note.request_save', ...expected });
	});

	it('opens with the only key pending, several keys without one, and drops keys that are no text', async () => {
		const { run, recorder } = editor();
		await run(ACTION_IDS.hotkey_open_editor, { action_id: 'tab.close', current_keys: ['CmdOrCtrl+W', 7] });
		expect(recorder.state).toMatchObject({ current_keys: ['CmdOrCtrl+W'], pending_key: 'CmdOrCtrl+W' });
		await run(ACTION_IDS.hotkey_open_editor, {
			action_id: 'tab.next',
			current_keys: ['CmdOrCtrl+Tab', 'CmdOrCtrl+PageDown']
		});
		expect(recorder.state.pending_key).toBeNull();
		await run(ACTION_IDS.hotkey_open_editor, {});
		expect(recorder.state).toMatchObject({ open: true, action_id: '', current_keys: [] });
		await run(ACTION_IDS.hotkey_close_editor);
		expect(recorder.state.open).toBe(false);
	});

	it('reads a missing phase as capture and ignores a payload without an action or a key', async () => {
		const { run, load, recorder } = editor();
		await load();
		await run(ACTION_IDS.hotkey_open_editor, { action_id: 'tab.next', current_keys: [] });
		await run(ACTION_IDS.hotkey_record_key, { action_id: 'tab.next', key: 'CmdOrCtrl+W' });
		expect(recorder.state.conflict).toMatchObject({ existing_action_id: 'tab.close' });
		for (const payload of [{ key: 'F6' }, { action_id: 'tab.next' }, { action_id: 3, key: 'F6' }, null]) {
			await run(ACTION_IDS.hotkey_record_key, payload);
		}
		expect(recorder.state.pending_key).toBe('CmdOrCtrl+W');
	});
});

describe('binding a key', () => {
	it('takes a key from the action that holds it and gives the edited action that key alone', async () => {
		const { run, load, recorder, backend, keys_of } = editor();
		await load();
		await run(ACTION_IDS.hotkey_open_editor, {
			action_id: 'tab.next',
			current_keys: ['CmdOrCtrl+Tab', 'CmdOrCtrl+PageDown']
		});
		await run(ACTION_IDS.hotkey_set_binding, {
			action_id: 'tab.next',
			key: 'CmdOrCtrl+W',
			phase: 'capture',
			force: false
		});
		// Without force a conflict only waits in the recorder.
		expect(recorder.state).toMatchObject({ open: true, pending_key: 'CmdOrCtrl+W' });
		expect(backend.writes).toEqual([]);

		await run(ACTION_IDS.hotkey_set_binding, {
			action_id: 'tab.next',
			key: 'CmdOrCtrl+W',
			phase: 'capture',
			force: true
		});
		expect(recorder.state.open).toBe(false);
		expect(keys_of('tab.next')).toEqual(['CmdOrCtrl+W']);
		expect(keys_of('tab.close')).toEqual([]);
		expect(backend.global.hotkey_overrides).toEqual([
			{ action_id: 'tab.close', keys: [] },
			{ action_id: 'tab.next', keys: ['CmdOrCtrl+W'] }
		]);
	});

	it('refuses a reserved key with the actions text and stores nothing', async () => {
		const { run, load, recorder, backend } = editor();
		await load();
		await run(ACTION_IDS.hotkey_open_editor, { action_id: 'tab.close', current_keys: ['CmdOrCtrl+W'] });
		await run(ACTION_IDS.hotkey_set_binding, {
			action_id: 'tab.close',
			key: 'CmdOrCtrl+C',
			phase: 'capture',
			force: true
		});
		expect(recorder.state).toMatchObject({ open: true, error: 'This hotkey is reserved by the system' });
		expect(backend.writes).toEqual([]);
	});

	it('moves an action it binds again to the end of the list, once', async () => {
		const { run, load, backend } = editor([
			{ action_id: 'note.save_as', keys: ['F7'] },
			{ action_id: 'note.export_pdf', keys: ['F8'] }
		]);
		await load();
		await run(ACTION_IDS.hotkey_set_binding, { action_id: 'note.save_as', key: 'F9', phase: 'bubble', force: true });
		expect(backend.global.hotkey_overrides).toEqual([
			{ action_id: 'note.export_pdf', keys: ['F8'] },
			{ action_id: 'note.save_as', keys: ['F9'] }
		]);
	});
});

describe('clearing and resetting', () => {
	it('clears one action, resets one, and resets all', async () => {
		const { run, load, backend, keys_of, store } = editor([{ action_id: 'note.save_as', keys: ['F7'] }]);
		await load();
		await run(ACTION_IDS.hotkey_clear_binding, 'tab.close');
		expect(keys_of('tab.close')).toEqual([]);
		expect(backend.global.hotkey_overrides).toEqual([
			{ action_id: 'note.save_as', keys: ['F7'] },
			{ action_id: 'tab.close', keys: [] }
		]);
		await run(ACTION_IDS.hotkey_reset_single, 'note.save_as');
		expect(keys_of('note.save_as')).toEqual(['CmdOrCtrl+Shift+S']);
		expect(backend.global.hotkey_overrides).toEqual([{ action_id: 'tab.close', keys: [] }]);
		await run(ACTION_IDS.hotkey_clear_binding, { action_id: 'tab.next' });
		await run(ACTION_IDS.hotkey_reset_single, 7);
		expect(backend.writes).toHaveLength(2);
		await run(ACTION_IDS.hotkey_reset_all);
		expect(backend.global.hotkey_overrides).toEqual([]);
		expect(store.hotkeys_config.bindings.map((binding) => binding.keys)).toEqual(
			TEST_BINDINGS.map((binding) => binding.keys)
		);
	});

	it('shows what is stored again when the write fails, and says why', async () => {
		const { run, load, backend, keys_of, store } = editor([{ action_id: 'note.save_as', keys: ['F7'] }]);
		await load();
		backend.fail_writes = 'disk full';
		await run(ACTION_IDS.hotkey_clear_binding, 'tab.close');
		expect(keys_of('tab.close')).toEqual(['CmdOrCtrl+W']);
		expect(store.hotkey_overrides).toEqual([{ action_id: 'note.save_as', keys: ['F7'] }]);
		expect(toast.error).toHaveBeenCalledExactlyOnceWith('Could not save the hotkeys: disk full');
	});
});

describe('the recorder as the window wires it', () => {
	it('records in the phase of the action, saves over a conflict, and closes on cancel', async () => {
		const { run, load, recorder, store, keys_of } = editor();
		await load();
		const callbacks = hotkey_recorder_callbacks(
			run,
			() => recorder.state,
			() => store.hotkeys_config
		);
		await run(ACTION_IDS.hotkey_open_editor, { action_id: 'note.request_save', current_keys: ['CmdOrCtrl+S'] });
		// Held by a capture binding; the bubble-phase action sees no conflict.
		callbacks.on_record('CmdOrCtrl+W');
		await vi.waitFor(() => expect(recorder.state.pending_key).toBe('CmdOrCtrl+W'));
		expect(recorder.state.conflict).toBeNull();
		callbacks.on_record('CmdOrCtrl+Shift+S');
		await vi.waitFor(() => expect(recorder.state.conflict).toMatchObject({ existing_action_id: 'note.save_as' }));
		callbacks.on_save();
		await vi.waitFor(() => expect(recorder.state.open).toBe(false));
		expect(keys_of('note.request_save')).toEqual(['CmdOrCtrl+Shift+S']);
		expect(keys_of('note.save_as')).toEqual([]);

		await run(ACTION_IDS.hotkey_open_editor, { action_id: 'tab.close', current_keys: [] });
		// Nothing pending: "Save" does nothing.
		callbacks.on_save();
		callbacks.on_cancel();
		await vi.waitFor(() => expect(recorder.state.open).toBe(false));
		expect(keys_of('tab.close')).toEqual(['CmdOrCtrl+W']);
	});
});
