import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { install_fake_bridge, type FakeBridge } from '../testing/fake_bridge';
import { INVOKE_FAILURE_PREFIX } from '$shared/ipc';
import { create_workspace_port } from './workspace_port';
import { WorkspaceService } from './workspace_service';

describe('WorkspaceService', () => {
	let bridge: FakeBridge;
	let service: WorkspaceService;
	beforeEach(() => {
		bridge = install_fake_bridge('w2');
		service = new WorkspaceService(create_workspace_port());
	});
	afterEach(() => bridge.uninstall());

	const logged = async () => {
		await new Promise((resolve) => setTimeout(resolve, 0));
		return bridge.calls
			.filter((call) => call.command === 'plugin:log|log')
			.map((call) => (call.payload as { message: string }).message);
	};

	it('answers the launch target, pending files and handed-off tabs', async () => {
		const launch = { kind: 'root', root: { root_id: 'r', root_path: '/v', root_kind: 'vault' }, awaiting_tabs: true };
		bridge.answer('get_window_target', () => launch);
		bridge.answer('take_pending_files', () => ['/v/a.md']);
		bridge.answer('take_handed_off_tabs', () => [JSON.stringify({ entry: { note_path: 'a.md' }, is_active: true })]);
		expect(await service.get_window_target()).toEqual(launch);
		expect(await service.take_pending_files()).toEqual(['/v/a.md']);
		expect(await service.take_handed_off_tabs()).toEqual([{ entry: { note_path: 'a.md' }, is_active: true }]);
		expect(service.window_label()).toBe('w2');
	});

	it('hands paths to their windows, sends nothing for none, and reports the first failure', async () => {
		expect(await service.open_paths([])).toEqual({ status: 'opened' });
		expect(bridge.calls).toEqual([]);
		expect(await service.open_paths(['/x/a.md'])).toEqual({ status: 'opened' });
		expect(bridge.calls[0]).toMatchObject({ command: 'open_paths_in_windows', payload: { paths: ['/x/a.md'] } });
		bridge.answer('open_paths_in_windows', () => Promise.reject('not_found:/x/b.md'));
		expect(await service.open_paths(['/x/b.md'])).toEqual({
			status: 'failed',
			error: `${INVOKE_FAILURE_PREFIX}open_paths_in_windows: not_found:/x/b.md`
		});
	});

	it('falls back and logs when a command fails', async () => {
		for (const command of ['get_window_target', 'take_pending_files', 'show_window']) {
			bridge.answer(command, () => Promise.reject('gone'));
		}
		expect(await service.get_window_target()).toBeNull();
		expect(await service.take_pending_files()).toEqual([]);
		await expect(service.show_window()).resolves.toBeUndefined();
		expect(await logged()).toEqual([
			`[workspace_service] Reading window target failed ${INVOKE_FAILURE_PREFIX}get_window_target: gone`,
			`[workspace_service] Reading the pending files failed ${INVOKE_FAILURE_PREFIX}take_pending_files: gone`,
			`[workspace_service] Showing the window failed ${INVOKE_FAILURE_PREFIX}show_window: gone`
		]);
	});

	it('skips a handed-off tab whose payload does not parse and keeps the others', async () => {
		bridge.answer('take_handed_off_tabs', () => [
			'{broken',
			JSON.stringify({ entry: { note_path: 'a.md' }, is_active: false })
		]);
		expect(await service.take_handed_off_tabs()).toEqual([{ entry: { note_path: 'a.md' }, is_active: false }]);
		expect((await logged())[0]).toMatch(/^\[workspace_service\] Skipping a handed-off tab that cannot be read /);
		bridge.answer('take_handed_off_tabs', () => Promise.reject('gone'));
		expect(await service.take_handed_off_tabs()).toEqual([]);
	});

	it('moves tabs between windows as JSON text and falls back when the back end refuses', async () => {
		const tab = { entry: { note_path: 'a.md' }, is_active: true };
		const root = { root_id: 'r', root_path: '/v', root_kind: 'vault' as const };
		bridge.answer('resolve_tab_drop_target', () => ({ kind: 'window', label: 'w3' }));
		expect(await service.resolve_tab_drop_target(10, 20)).toEqual({ kind: 'window', label: 'w3' });
		expect(await service.move_tab_to_window('w3', tab)).toEqual({ status: 'moved' });
		expect(await service.detach_tab_to_new_window(root, tab, null)).toEqual({ status: 'opened' });
		expect(bridge.calls.slice(-3).map((call) => [call.command, call.payload])).toEqual([
			['resolve_tab_drop_target', { x: 10, y: 20 }],
			['move_tab_to_window', { label: 'w3', tab: JSON.stringify(tab) }],
			['detach_tab_to_new_window', { root, tab: JSON.stringify(tab), x: null, y: null }]
		]);
		for (const command of ['resolve_tab_drop_target', 'move_tab_to_window', 'detach_tab_to_new_window']) {
			bridge.answer(command, () => Promise.reject('window not found'));
		}
		expect(await service.resolve_tab_drop_target(1, 2)).toEqual({ kind: 'source' });
		expect(await service.move_tab_to_window('gone', tab)).toEqual({
			status: 'failed',
			error: `${INVOKE_FAILURE_PREFIX}move_tab_to_window: window not found`
		});
		expect((await service.detach_tab_to_new_window(root, tab, { x: 5, y: 6 })).status).toBe('failed');
		expect(bridge.calls.filter((call) => call.command === 'detach_tab_to_new_window').at(-1)?.payload).toMatchObject({
			x: 5,
			y: 6
		});
	});

	it('reports whether destroying the window worked', async () => {
		expect(await service.destroy_window()).toEqual({ status: 'closed' });
		expect(bridge.calls.at(-1)).toMatchObject({ command: 'plugin:window|destroy', payload: { label: 'w2' } });
		bridge.answer('plugin:window|destroy', () => Promise.reject('refused'));
		expect(await service.destroy_window()).toEqual({ status: 'failed', error: 'refused' });
	});

	it('opens and focuses windows, keeps the represented file and says when a window stays open', async () => {
		expect(await service.open_new_window()).toEqual({ status: 'opened' });
		expect(await service.focus_adjacent_window('previous')).toEqual({ status: 'focused' });
		await service.set_represented_file('/v/a.md');
		await service.set_represented_file(null);
		await service.keep_window_open();
		expect(bridge.calls.map((call) => [call.command, call.payload])).toEqual([
			['open_new_window', undefined],
			['focus_adjacent_window', { direction: 'previous' }],
			['set_represented_file', { path: '/v/a.md' }],
			['set_represented_file', { path: null }],
			['plugin:window|internal_keep_open', { label: 'w2' }]
		]);
	});

	it('logs each failed window operation and answers its fallback', async () => {
		const commands = ['open_new_window', 'focus_adjacent_window', 'set_represented_file'];
		for (const command of [...commands, 'plugin:window|internal_keep_open']) {
			bridge.answer(command, () => Promise.reject('gone'));
		}
		expect(await service.open_new_window()).toEqual({
			status: 'failed',
			error: `${INVOKE_FAILURE_PREFIX}open_new_window: gone`
		});
		expect((await service.focus_adjacent_window('next')).status).toBe('failed');
		await expect(service.set_represented_file('/v/a.md')).resolves.toBeUndefined();
		await expect(service.keep_window_open()).resolves.toBeUndefined();
		expect(await logged()).toEqual([
			`[workspace_service] Opening a new window failed ${INVOKE_FAILURE_PREFIX}open_new_window: gone`,
			`[workspace_service] Focusing the adjacent window failed direction=next ${INVOKE_FAILURE_PREFIX}focus_adjacent_window: gone`,
			`[workspace_service] Setting the represented file failed ${INVOKE_FAILURE_PREFIX}set_represented_file: gone`,
			'[workspace_service] Keeping the window open failed gone'
		]);
	});
});
