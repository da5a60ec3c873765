import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { install_fake_bridge, type FakeBridge } from '$shared/shell/fake_bridge';
import { ACTION_IDS } from './action_ids';
import { register_app_actions } from './app_actions';
import { module_context, settings_fixture, type SettingsFixture } from './module_fixture';

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

describe('app actions', () => {
	let bridge: FakeBridge;
	beforeEach(() => {
		bridge = install_fake_bridge('w1');
	});
	afterEach(() => {
		bridge.uninstall();
	});

	const logged = () =>
		bridge.calls
			.filter((call) => call.command === 'plugin:log|log')
			.map((call) => (call.payload as { message: string }).message);
	const commands = () => bridge.calls.map((call) => call.command).filter((name) => !name.startsWith('plugin:log'));

	function app_context(options: { settings?: SettingsFixture; reset_app_state?: boolean } = {}) {
		const context = module_context([register_app_actions], options);
		const opened: unknown[] = [];
		context.registry.register({
			id: ACTION_IDS.note_open_absolute,
			label: 'Open Absolute',
			execute: async (path) => {
				opened.push(path);
			}
		});
		return { ...context, ui: context.stores.ui, opened };
	}

	describe('app.mounted', () => {
		it('shows the window, reads its target, then takes pending files and tabs', async () => {
			bridge.answer('take_pending_files', () => ['/x/a.md', '/x/b.md']);
			bridge.answer('take_handed_off_tabs', () => [JSON.stringify({ entry: {}, is_active: true })]);
			const { registry, ui, opened } = app_context();
			await registry.execute(ACTION_IDS.app_mounted);
			expect(commands()).toEqual(['show_window', 'get_window_target', 'take_pending_files', 'take_handed_off_tabs']);
			expect(opened).toEqual(['/x/a.md', '/x/b.md']);
			expect(ui.startup).toEqual({ status: 'idle', error: null });
		});

		it('goes on as a window without target when the shell fails to show or answer', async () => {
			bridge.answer('show_window', () => Promise.reject('no window'));
			bridge.answer('get_window_target', () => Promise.reject('broken'));
			const { registry, ui } = app_context();
			await registry.execute(ACTION_IDS.app_mounted);
			expect(ui.startup.status).toBe('idle');
			expect(commands()).toContain('take_pending_files');
		});

		it('ends in the error state with the failure text when a later step fails', async () => {
			bridge.answer('take_pending_files', () => ['/x/a.md']);
			const { registry, ui } = app_context();
			registry.register({
				id: ACTION_IDS.note_open_absolute,
				label: 'Open Absolute',
				execute: () => Promise.reject(new Error('cannot open'))
			});
			await expect(registry.execute(ACTION_IDS.app_mounted)).resolves.toBeUndefined();
			expect(ui.startup).toEqual({ status: 'error', error: 'cannot open' });
			await settle();
			expect(logged()).toContain('[app_actions] App mount failed cannot open');
		});

		it('resets the root state first when asked to, only for a window without target', async () => {
			const fresh = app_context({ reset_app_state: true });
			fresh.ui.help_dialog = { open: true };
			await fresh.registry.execute(ACTION_IDS.app_mounted);
			expect(fresh.ui.help_dialog.open).toBe(false);

			bridge.answer('get_window_target', () => ({ kind: 'new_file' }));
			const targeted = app_context({ reset_app_state: true });
			targeted.ui.help_dialog = { open: true };
			await targeted.registry.execute(ACTION_IDS.app_mounted);
			expect(targeted.ui.help_dialog.open).toBe(true);
		});
	});

	describe('queued work', () => {
		it('is left alone while the window starts and taken once it has', async () => {
			bridge.answer('take_pending_files', () => ['/x/a.md']);
			const { registry, ui, opened } = app_context();
			await registry.execute(ACTION_IDS.app_open_pending_files);
			await registry.execute(ACTION_IDS.app_adopt_handed_off_tabs);
			expect(commands()).toEqual([]);
			ui.startup = { status: 'idle', error: null };
			await registry.execute(ACTION_IDS.app_open_pending_files);
			expect(opened).toEqual(['/x/a.md']);
		});

		it('opens pending files one run after the other', async () => {
			const queue = [['/x/a.md'], ['/x/b.md']];
			bridge.answer('take_pending_files', () => queue.shift() ?? []);
			const { registry, ui } = app_context();
			ui.startup = { status: 'idle', error: null };
			const events: string[] = [];
			registry.register({
				id: ACTION_IDS.note_open_absolute,
				label: 'Open Absolute',
				execute: async (path) => {
					events.push(`open ${path}`);
					await new Promise((resolve) => setTimeout(resolve, 10));
					events.push(`opened ${path}`);
				}
			});
			await Promise.all([
				registry.execute(ACTION_IDS.app_open_pending_files),
				registry.execute(ACTION_IDS.app_open_pending_files)
			]);
			expect(events).toEqual(['open /x/a.md', 'opened /x/a.md', 'open /x/b.md', 'opened /x/b.md']);
		});
	});

	describe('closing the window', () => {
		const destroys = () => bridge.calls.filter((call) => call.command === 'plugin:window|destroy');

		it('destroys at once when no confirmation is asked for', async () => {
			const { registry, ui } = app_context({ settings: settings_fixture({ confirm_window_close: false }) });
			await registry.execute(ACTION_IDS.app_close_window);
			expect(destroys().map((call) => call.payload)).toEqual([{ label: 'w1' }]);
			expect(ui.close_window).toEqual({ confirm_open: false, is_closing: true });
		});

		it('asks first, keeps asking on a second request and destroys once on confirm', async () => {
			const { registry, ui } = app_context({ settings: settings_fixture({ confirm_window_close: true }) });
			await registry.execute(ACTION_IDS.app_close_window);
			await registry.execute(ACTION_IDS.app_close_window);
			expect(ui.close_window).toEqual({ confirm_open: true, is_closing: false });
			expect(destroys()).toHaveLength(0);

			await Promise.all([
				registry.execute(ACTION_IDS.app_confirm_close_window),
				registry.execute(ACTION_IDS.app_confirm_close_window)
			]);
			expect(destroys()).toHaveLength(1);
			// While the close is under way a new request does not ask again.
			await registry.execute(ACTION_IDS.app_close_window);
			expect(ui.close_window).toEqual({ confirm_open: false, is_closing: true });
		});

		it('returns to idle on cancel', async () => {
			const { registry, ui } = app_context({ settings: settings_fixture({ confirm_window_close: true }) });
			await registry.execute(ACTION_IDS.app_close_window);
			await registry.execute(ACTION_IDS.app_cancel_close_window);
			expect(ui.close_window).toEqual({ confirm_open: false, is_closing: false });
			expect(destroys()).toHaveLength(0);
		});

		it('stays open and usable again when the destroy fails', async () => {
			bridge.answer('plugin:window|destroy', () => Promise.reject('refused'));
			const { registry, ui } = app_context();
			await registry.execute(ACTION_IDS.app_close_window);
			expect(ui.close_window).toEqual({ confirm_open: false, is_closing: false });
			await settle();
			expect(logged()).toContain('[app_actions] Closing the window failed refused');
			await registry.execute(ACTION_IDS.app_confirm_close_window);
			expect(destroys()).toHaveLength(2);
		});

		it('does nothing outside the desktop shell', async () => {
			const { registry, ui } = app_context();
			bridge.uninstall();
			await registry.execute(ACTION_IDS.app_confirm_close_window);
			expect(ui.close_window).toEqual({ confirm_open: false, is_closing: false });
			expect(destroys()).toHaveLength(0);
		});
	});
});
