import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { UPDATER_DOWNLOAD_EVENT } from '$shared/shell';
import { install_fake_bridge, type FakeBridge } from '../testing/fake_bridge';
import { ACTION_IDS } from '../core/action_ids';
import { module_context } from '../testing/window_fixture';
import { closed_update_dialog } from '../core/ui_dialogs';
import { register_update_actions } from './update_actions';

const toasts = vi.hoisted(() => ({ success: vi.fn(), error: vi.fn() }));
vi.mock('svelte-sonner', () => ({ toast: toasts }));

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
const offered = (rid: number, body: string | null = 'Faster start') => ({
	rid,
	currentVersion: '0.6.2',
	version: '0.7.0',
	date: '2025-06-01T12:00:00Z',
	body,
	rawJson: {}
});

describe('update actions', () => {
	let bridge: FakeBridge;
	/** Ends the running install: null installs, a text fails. */
	let finish_install: (outcome: string | null) => void;
	let emit_progress: (event: Record<string, unknown>) => void;

	beforeEach(() => {
		bridge = install_fake_bridge();
		vi.spyOn(console, 'error').mockImplementation(() => {});
		bridge.answer('plugin:updater|check', () => offered(1));
		bridge.answer('plugin:updater|download_and_install', (payload) => {
			const { onEvent } = payload as { onEvent: number };
			emit_progress = (event) => bridge.emit(UPDATER_DOWNLOAD_EVENT, { channel: onEvent, ...event });
			return new Promise((resolve, reject) => {
				finish_install = (outcome) => (outcome === null ? resolve(null) : reject(outcome));
			});
		});
	});
	afterEach(() => {
		bridge.uninstall();
		vi.clearAllMocks();
		vi.restoreAllMocks();
	});

	const setup = () => {
		const context = module_context([register_update_actions]);
		return { registry: context.registry, ui: context.stores.ui };
	};
	const commands = () => bridge.calls.map((call) => call.command);

	it('registers the three actions with their labels', () => {
		const { registry } = setup();
		expect(registry.get_all().map((action) => [action.id, action.label])).toEqual([
			[ACTION_IDS.update_check, 'Check for Updates'],
			[ACTION_IDS.update_install, 'Install Update'],
			[ACTION_IDS.update_dismiss, 'Dismiss Update']
		]);
	});

	it('toasts the outcome of a check that finds nothing, leaving the dialog alone', async () => {
		const { registry, ui } = setup();
		bridge.answer('plugin:updater|check', () => null);
		await registry.execute(ACTION_IDS.update_check);
		expect(toasts.success).toHaveBeenCalledExactlyOnceWith('Fennowick is up to date');
		expect(ui.update_dialog).toEqual(closed_update_dialog());

		bridge.answer('plugin:updater|check', () => {
			throw 'Could not reach https://updates.example/latest.json: Connection refused';
		});
		await registry.execute(ACTION_IDS.update_check);
		expect(toasts.error).toHaveBeenCalledExactlyOnceWith(
			'Could not check for updates: Could not reach https://updates.example/latest.json: Connection refused'
		);
		expect(ui.update_dialog).toEqual(closed_update_dialog());
	});

	it('opens the dialog on a found update, replacing an old error', async () => {
		const { registry, ui } = setup();
		ui.update_dialog = { ...closed_update_dialog(), open: true, version: '0.6.9', error: 'old failure' };
		await registry.execute(ACTION_IDS.update_check);
		expect(ui.update_dialog).toEqual({
			open: true,
			version: '0.7.0',
			notes: 'Faster start',
			is_installing: false,
			downloaded_bytes: 0,
			total_bytes: null,
			error: null
		});
	});

	it('installs once, shows progress, and restarts after the install', async () => {
		const { registry, ui } = setup();
		await registry.execute(ACTION_IDS.update_check);
		const first = registry.execute(ACTION_IDS.update_install);
		const second = registry.execute(ACTION_IDS.update_install);
		await settle();
		expect(commands().filter((command) => command === 'plugin:updater|download_and_install')).toHaveLength(1);
		expect(ui.update_dialog).toMatchObject({ is_installing: true, downloaded_bytes: 0, total_bytes: null });

		emit_progress({ event: 'Started', data: { contentLength: 2048 } });
		emit_progress({ event: 'Progress', data: { chunkLength: 1024 } });
		expect(ui.update_dialog).toMatchObject({
			open: true,
			is_installing: true,
			downloaded_bytes: 1024,
			total_bytes: 2048
		});

		// A check meanwhile that finds the update again leaves the running install alone.
		await registry.execute(ACTION_IDS.update_check);
		expect(ui.update_dialog).toMatchObject({ is_installing: true, downloaded_bytes: 1024 });
		await registry.execute(ACTION_IDS.update_install);
		expect(commands().filter((command) => command === 'plugin:updater|download_and_install')).toHaveLength(1);

		emit_progress({ event: 'Progress', data: { chunkLength: 1024 } });
		emit_progress({ event: 'Finished' });
		finish_install(null);
		await Promise.all([first, second]);
		expect(commands().at(-1)).toBe('plugin:process|restart');
	});

	it('shows a failed install in the dialog and lets it be tried again', async () => {
		const { registry, ui } = setup();
		await registry.execute(ACTION_IDS.update_check);
		const install = registry.execute(ACTION_IDS.update_install);
		await settle();
		emit_progress({ event: 'Started', data: { contentLength: 10 } });
		finish_install("The update's signature does not match the downloaded file");
		await install;
		expect(ui.update_dialog).toMatchObject({
			open: true,
			version: '0.7.0',
			is_installing: false,
			error: "The update's signature does not match the downloaded file"
		});
		expect(commands()).not.toContain('plugin:process|restart');

		const again = registry.execute(ACTION_IDS.update_install);
		await settle();
		expect(ui.update_dialog).toMatchObject({
			is_installing: true,
			error: null,
			downloaded_bytes: 0,
			total_bytes: null
		});
		finish_install(null);
		await again;
		expect(commands().at(-1)).toBe('plugin:process|restart');
	});

	it('stays on Installing when the restart fails', async () => {
		const { registry, ui } = setup();
		bridge.answer('plugin:process|restart', () => {
			throw 'refused';
		});
		await registry.execute(ACTION_IDS.update_check);
		const install = registry.execute(ACTION_IDS.update_install);
		await settle();
		finish_install(null);
		await install;
		expect(ui.update_dialog).toMatchObject({ open: true, is_installing: true });
		await registry.execute(ACTION_IDS.update_dismiss);
		expect(ui.update_dialog).toMatchObject({ open: true, is_installing: true });
	});

	it('dismisses only when not installing, back to the defaults', async () => {
		const { registry, ui } = setup();
		await registry.execute(ACTION_IDS.update_check);
		const install = registry.execute(ACTION_IDS.update_install);
		await settle();
		await registry.execute(ACTION_IDS.update_dismiss);
		expect(ui.update_dialog.open).toBe(true);
		finish_install('Could not download the update: offline');
		await install;
		await registry.execute(ACTION_IDS.update_dismiss);
		expect(ui.update_dialog).toEqual(closed_update_dialog());
	});

	it('reports that nothing can be installed when the last check found nothing', async () => {
		const { registry, ui } = setup();
		await registry.execute(ACTION_IDS.update_check);
		bridge.answer('plugin:updater|check', () => null);
		await registry.execute(ACTION_IDS.update_check);
		await registry.execute(ACTION_IDS.update_install);
		expect(ui.update_dialog).toMatchObject({
			open: true,
			is_installing: false,
			error: 'No update was found to install'
		});
	});
});
