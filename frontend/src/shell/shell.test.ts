import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { INVOKE_FAILURE_PREFIX } from '$shared/ipc';
import { ACTION_IDS } from '../core/action_ids';
import { ActionRegistry } from '../core/action_registry';
import { install_fake_bridge, type FakeBridge } from '../testing/fake_bridge';
import { register_app_file_actions, register_shell_actions } from './shell_actions';
import { create_shell_port } from './shell_port';
import { ShellService } from './shell_service';

const toasts = vi.hoisted(() => ({ error: vi.fn() }));
vi.mock('svelte-sonner', () => ({ toast: toasts }));

describe('the shell service and its actions', () => {
	let bridge: FakeBridge;
	let registry: ActionRegistry;
	let root: string | null;
	beforeEach(() => {
		bridge = install_fake_bridge('main');
		toasts.error.mockClear();
		registry = new ActionRegistry();
		root = '/v';
		const shell = new ShellService(create_shell_port());
		register_shell_actions({ registry, shell, root_path: () => root });
		register_app_file_actions({ registry, shell });
	});
	afterEach(() => bridge.uninstall());

	const logged = async () => {
		await new Promise((resolve) => setTimeout(resolve, 0));
		return bridge.calls
			.filter((call) => call.command === 'plugin:log|log')
			.map((call) => (call.payload as { message: string }).message);
	};
	const sent = (command: string) => bridge.calls.filter((call) => call.command === command).map((call) => call.payload);

	it('reveals notes by their absolute path and does nothing for what has none', async () => {
		await registry.execute(ACTION_IDS.shell_reveal_path, 'notes/a.md');
		await registry.execute(ACTION_IDS.shell_reveal_path, '/elsewhere/b.md');
		await registry.execute(ACTION_IDS.shell_reveal_path, 'draft:1:Untitled');
		await registry.execute(ACTION_IDS.shell_reveal_path, 42);
		root = null;
		await registry.execute(ACTION_IDS.shell_reveal_path, 'notes/a.md');
		expect(sent('reveal_path')).toEqual([{ path: '/v/notes/a.md' }, { path: '/elsewhere/b.md' }]);
		expect(toasts.error).not.toHaveBeenCalled();
	});

	it('says a missing file is gone without a log line, and logs any other failure', async () => {
		bridge.answer('reveal_path', (payload) =>
			Promise.reject((payload as { path: string }).path === '/v/gone.md' ? 'not_found:/v/gone.md' : 'no bus')
		);
		await registry.execute(ACTION_IDS.shell_reveal_path, 'gone.md');
		expect(toasts.error).toHaveBeenLastCalledWith('File no longer exists');
		await registry.execute(ACTION_IDS.shell_reveal_path, 'a.md');
		expect(toasts.error).toHaveBeenLastCalledWith('Could not show the file in its folder');
		expect(await logged()).toEqual([
			`[shell_service] Reveal failed ${INVOKE_FAILURE_PREFIX}reveal_path: no bus path=/v/a.md`
		]);
	});

	it('reveals only the two application files', async () => {
		for (const file of ['log', 'settings', 'window-state', undefined]) {
			await registry.execute(ACTION_IDS.shell_reveal_app_file, file);
		}
		expect(sent('reveal_app_file')).toEqual([{ file: 'log' }, { file: 'settings' }]);
	});

	it('opens URLs and only logs a failure', async () => {
		await registry.execute(ACTION_IDS.shell_open_url, 'https://example.test/');
		await registry.execute(ACTION_IDS.shell_open_url, { url: 'x' });
		expect(sent('plugin:opener|open_url')).toEqual([{ url: 'https://example.test/' }]);
		bridge.answer('plugin:opener|open_url', () => Promise.reject('Not allowed to open url mailto:x'));
		await registry.execute(ACTION_IDS.shell_open_url, 'mailto:x');
		expect((await logged()).at(-1)).toMatch(/^\[shell_service\] Open URL failed .*mailto:x/);
		expect(toasts.error).not.toHaveBeenCalled();
	});
});
