import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { install_fake_bridge, type FakeBridge } from '../testing/fake_bridge';
import {
	create_settings_port,
	create_vault_settings_port,
	serialize_settings_writes,
	serialize_vault_settings_writes,
	SETTINGS_CHANGED_EVENT,
	type SettingsPort,
	type VaultSettingsPort
} from './settings_ports';

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

function deferred() {
	let resolve!: () => void;
	let reject!: (failure: unknown) => void;
	const promise = new Promise<void>((yes, no) => {
		resolve = yes;
		reject = no;
	});
	return { promise, resolve, reject };
}

describe('settings ports', () => {
	let bridge: FakeBridge;
	beforeEach(() => {
		bridge = install_fake_bridge('w1');
	});
	afterEach(() => bridge.uninstall());

	it('send each command with the argument keys the back end reads', async () => {
		bridge.answer('get_settings', () => ({ zoom_percent: 110 }));
		const settings = create_settings_port();
		const vault = create_vault_settings_port();
		expect(await settings.get_setting('zoom_percent')).toBeNull();
		expect(await settings.get_settings(['zoom_percent', 'font_size'])).toEqual({ zoom_percent: 110 });
		await settings.set_setting('a', null);
		await settings.set_settings({ b: 1 });
		expect(await vault.get_vault_setting('v1', 'show_hidden_files')).toBeNull();
		expect(await vault.get_vault_settings('v1', ['show_hidden_files'])).toEqual({});
		await vault.set_vault_setting('v1', 'attachment_folder', 'media');
		await vault.set_vault_settings('v1', { show_hidden_files: true });
		expect(bridge.calls.map(({ command, payload }) => [command, payload])).toEqual([
			['get_setting', { key: 'zoom_percent' }],
			['get_settings', { keys: ['zoom_percent', 'font_size'] }],
			['set_setting', { key: 'a', value: null }],
			['set_settings', { entries: { b: 1 } }],
			['get_vault_setting', { vaultId: 'v1', key: 'show_hidden_files' }],
			['get_vault_settings', { vaultId: 'v1', keys: ['show_hidden_files'] }],
			['set_vault_setting', { vaultId: 'v1', key: 'attachment_folder', value: 'media' }],
			['set_vault_settings', { vaultId: 'v1', entries: { show_hidden_files: true } }]
		]);
	});

	it('pass a refusal on with the command name in front', async () => {
		bridge.answer('set_settings', () => Promise.reject('Permission denied (os error 13)'));
		await expect(create_settings_port().set_settings({})).rejects.toThrow(
			'Desktop shell invoke failed: set_settings: Permission denied (os error 13)'
		);
	});

	it('hand every settings_changed payload to the subscriber until it stops', async () => {
		const seen: unknown[] = [];
		const stop = await create_settings_port().subscribe_changes((payload) => seen.push(payload));
		const change = { scope: 'global', vault_id: null, keys: ['a'], origin: 'main' };
		bridge.emit(SETTINGS_CHANGED_EVENT, change);
		stop();
		bridge.emit(SETTINGS_CHANGED_EVENT, change);
		expect(seen).toEqual([change]);
		expect(bridge.listener_count(SETTINGS_CHANGED_EVENT)).toBe(0);
	});
});

describe('serialised settings writes', () => {
	function gated_settings_port() {
		const started: string[] = [];
		const gates: ReturnType<typeof deferred>[] = [];
		const write = (name: string) => {
			started.push(name);
			const gate = deferred();
			gates.push(gate);
			return gate.promise;
		};
		const port: SettingsPort = {
			get_setting: async () => 'read',
			get_settings: async () => ({}),
			set_setting: (key) => write(key),
			set_settings: (entries) => write(Object.keys(entries).join()),
			subscribe_changes: async () => () => {}
		};
		return { port, started, gates };
	}

	it('runs global writes one at a time in call order, past a failure, and never holds up reads', async () => {
		const { port, started, gates } = gated_settings_port();
		const wrapped = serialize_settings_writes(port);
		const first = wrapped.set_setting('a', 1);
		const second = wrapped.set_settings({ b: 2 });
		expect(await wrapped.get_setting('x')).toBe('read');
		expect(started).toEqual(['a']);
		gates[0].reject(new Error('a failed'));
		await expect(first).rejects.toThrow('a failed');
		await settle();
		expect(started).toEqual(['a', 'b']);
		gates[1].resolve();
		await expect(second).resolves.toBeUndefined();
	});

	it('runs writes of one vault one at a time and writes of two vaults side by side', async () => {
		const started: string[] = [];
		const gates = new Map<string, ReturnType<typeof deferred>>();
		const write = (vault_id: string, name: string) => {
			started.push(`${vault_id}:${name}`);
			const gate = deferred();
			gates.set(`${vault_id}:${name}`, gate);
			return gate.promise;
		};
		const port: VaultSettingsPort = {
			get_vault_setting: async () => null,
			get_vault_settings: async () => ({}),
			set_vault_setting: (vault_id, key) => write(vault_id, key),
			set_vault_settings: (vault_id, entries) => write(vault_id, Object.keys(entries).join())
		};
		const wrapped = serialize_vault_settings_writes(port);
		void wrapped.set_vault_setting('v1', 'a', 1);
		void wrapped.set_vault_settings('v1', { b: 2 });
		void wrapped.set_vault_setting('v2', 'c', 3);
		expect(started).toEqual(['v1:a', 'v2:c']);
		gates.get('v1:a')?.resolve();
		await settle();
		expect(started).toEqual(['v1:a', 'v2:c', 'v1:b']);
	});
});
