import { afterEach, describe, expect, it } from 'vitest';
import { strip_invoke_prefix } from './errors';
import { INVOKE_FAILURE_PREFIX, OUTSIDE_SHELL_MESSAGE, invoke_command, invoke_command_raw } from './ipc';
import { install_fake_bridge, type FakeBridge } from '../testing/fake_bridge';

describe('command wrappers', () => {
	let bridge: FakeBridge | undefined;
	afterEach(() => {
		bridge?.uninstall();
		bridge = undefined;
	});

	it('refuse outside the desktop shell before sending anything', async () => {
		await expect(invoke_command('list_vaults')).rejects.toThrow(`${OUTSIDE_SHELL_MESSAGE}: list_vaults`);
		await expect(invoke_command_raw('write_image_asset', new Uint8Array([1]), {})).rejects.toThrow(
			`${OUTSIDE_SHELL_MESSAGE}: write_image_asset`
		);
		// Not a command failure, so nothing to strip.
		await invoke_command('list_vaults').catch((error) =>
			expect(strip_invoke_prefix(error)).toBe(`${OUTSIDE_SHELL_MESSAGE}: list_vaults`)
		);
	});

	it('pass arguments and results through', async () => {
		bridge = install_fake_bridge();
		bridge.answer('get_window_target', () => ({ kind: 'new_file' }));
		await expect(invoke_command('get_window_target')).resolves.toEqual({ kind: 'new_file' });
		await invoke_command('claim_root_window', { rootId: 'r' });
		expect(bridge.calls.map((call) => [call.command, call.payload])).toEqual([
			['get_window_target', undefined],
			['claim_root_window', { rootId: 'r' }]
		]);
	});

	it.each([
		['a back-end text', 'not_found:/v/a.md'],
		['an Error', new Error('not_found:/v/a.md')]
	])('turn %s into a prefixed Error that strips back', async (_, failure) => {
		bridge = install_fake_bridge();
		bridge.answer('read_note', () => Promise.reject(failure));
		const error = await invoke_command('read_note', { noteId: 'a.md' }).catch((caught: unknown) => caught);
		expect(error).toBeInstanceOf(Error);
		expect((error as Error).message).toBe(`${INVOKE_FAILURE_PREFIX}read_note: not_found:/v/a.md`);
		expect(strip_invoke_prefix(error)).toBe('not_found:/v/a.md');
	});

	it('send raw bodies with the arguments in the header', async () => {
		bridge = install_fake_bridge();
		bridge.answer('write_image_asset', () => 'a.png');
		const bytes = new Uint8Array([1, 2, 3]);
		await expect(invoke_command_raw('write_image_asset', bytes, { vault_id: 'v é' })).resolves.toBe('a.png');
		expect(bridge.calls[0].payload).toBe(bytes);
		expect(bridge.calls[0].options?.headers).toEqual({
			'fennowick-args': '%7B%22vault_id%22%3A%22v%20%C3%A9%22%7D'
		});

		bridge.answer('write_image_asset', () => Promise.reject('disk full'));
		await expect(invoke_command_raw('write_image_asset', bytes, {})).rejects.toThrow(
			`${INVOKE_FAILURE_PREFIX}write_image_asset: disk full`
		);
	});
});
