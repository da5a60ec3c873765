import { afterEach, describe, expect, it, vi } from 'vitest';
import { DEFAULT_UI_LAYOUT } from '../core/ui_layout';
import type { SettingsPort } from './settings_ports';
import { GLOBAL_SETTING_DEFAULTS, VAULT_SETTING_DEFAULTS } from './settings_schema';
import { SettingsService } from './settings_service';
import { FakeSettingsBackend } from '../testing/fake_settings_backend';

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

function service_over(backend = new FakeSettingsBackend(), vaults: () => Promise<never[]> = async () => []) {
	return {
		backend,
		service: new SettingsService(backend.settings_port(), backend.vault_settings_port(), { list_vaults: vaults })
	};
}

describe('SettingsService', () => {
	afterEach(() => vi.restoreAllMocks());

	it('reads complete, coerced settings, and sends nothing for keys outside the schema', async () => {
		const { backend, service } = service_over();
		Object.assign(backend.global, { zoom_percent: 118, font_family_sans: ' ', user_themes: [] });
		expect(await service.load_global()).toEqual({ ...GLOBAL_SETTING_DEFAULTS, zoom_percent: 125 });
		expect(await service.read_global(['font_size', 'user_themes'])).toEqual({ font_size: 1 });
		backend.reads.length = 0;
		expect(await service.read_global(['user_themes', 'ui_layout'])).toEqual({});
		expect(backend.reads).toEqual([]);

		backend.vault('v1').attachment_folder = '';
		backend.vault('v1').starred_paths = ['a.md'];
		expect(await service.load_vault('v1')).toEqual(VAULT_SETTING_DEFAULTS);
		expect(await service.read_vault('v1', ['starred_paths'])).toEqual({});
	});

	it('passes read failures on and turns write failures into results', async () => {
		const { backend, service } = service_over();
		backend.fail_reads = 'EOF while parsing a value';
		await expect(service.load_global()).rejects.toThrow('EOF while parsing a value');
		await expect(service.read_vault('v1', ['show_hidden_files'])).rejects.toThrow('EOF');

		backend.fail_writes = 'Vault not found';
		expect(await service.save_global({ font_size: 1 })).toEqual({ status: 'failed', error: 'Vault not found' });
		expect(await service.save_vault('v1', { show_hidden_files: true })).toEqual({
			status: 'failed',
			error: 'Vault not found'
		});
		backend.fail_writes = null;
		expect(await service.save_entries({ active_theme_id: 'paper' })).toEqual({ status: 'success' });
		expect(backend.global.active_theme_id).toBe('paper');
	});

	it('lists vaults, or none when that fails', async () => {
		const { service } = service_over(undefined, () => Promise.reject(new Error('registry unreadable')));
		expect(await service.list_vaults()).toEqual([]);
	});

	it('reads the recent command ids as a list of texts whatever is stored', async () => {
		const { backend, service } = service_over();
		for (const [stored, expected] of [
			[undefined, []],
			[false, []],
			[{ a: 1 }, []],
			[
				['note.create', 3, 'tab.close'],
				['note.create', 'tab.close']
			]
		] as const) {
			if (stored === undefined) delete backend.global.recent_command_ids;
			else backend.global.recent_command_ids = stored;
			expect(await service.load_recent_command_ids()).toEqual(expected);
		}
		// A list that cannot be read is no list, so that nobody takes it for an empty one.
		backend.fail_reads = 'gone';
		expect(await service.load_recent_command_ids()).toBeNull();
		backend.fail_reads = null;
		expect(await service.save_recent_command_ids(['zoom.in'])).toEqual({ status: 'success' });
		expect(backend.global.recent_command_ids).toEqual(['zoom.in']);
		backend.fail_writes = 'disk full';
		expect(await service.save_recent_command_ids(['zoom.out'])).toEqual({ status: 'failed', error: 'disk full' });
		expect(backend.global.recent_command_ids).toEqual(['zoom.in']);
	});

	it('remembers the sidebar layout per root, "default" for no root, and never fails on it', async () => {
		const { backend, service } = service_over();
		const narrow = { sidebar_open: true, sidebar_view: 'outline', sidebar_width: 20 } as const;
		expect(await service.load_ui_layout('v1')).toEqual(DEFAULT_UI_LAYOUT);
		await service.save_ui_layout('v1', narrow);
		expect(Object.keys(backend.global.ui_layout as object)).toEqual(['v1', 'default']);
		expect(await service.load_ui_layout('v1')).toEqual(narrow);
		// A root without a layout of its own starts from the one saved last.
		expect(await service.load_ui_layout('v2')).toEqual(narrow);
		expect(await service.load_ui_layout(null)).toEqual(narrow);

		backend.fail_reads = 'broken';
		expect(await service.load_ui_layout('v1')).toEqual(DEFAULT_UI_LAYOUT);
		await expect(service.save_ui_layout('v1', narrow)).resolves.toBeUndefined();
	});

	it('stops a subscription asked to stop before it was registered, and delivers nothing after', async () => {
		let registered: (payload: unknown) => void = () => {};
		let attach!: (stop: () => void) => void;
		const stopped = vi.fn();
		const port = {
			subscribe_changes: (callback: (payload: unknown) => void) => {
				registered = callback;
				return new Promise<() => void>((resolve) => (attach = resolve));
			}
		} as unknown as SettingsPort;
		const service = new SettingsService(port, new FakeSettingsBackend().vault_settings_port(), {
			list_vaults: async () => []
		});
		const seen: unknown[] = [];
		const stop = service.subscribe_changes((payload) => seen.push(payload));
		let waited = false;
		void service.wait_for_change_subscription().then(() => (waited = true));
		await settle();
		expect(waited).toBe(false);

		stop();
		registered('late');
		attach(stopped);
		await settle();
		expect(waited).toBe(true);
		expect(stopped).toHaveBeenCalledOnce();
		expect(seen).toEqual([]);
	});

	it('goes on without changes from other windows when subscribing fails', async () => {
		const port = {
			subscribe_changes: () => Promise.reject(new Error('no event system'))
		} as unknown as SettingsPort;
		const service = new SettingsService(port, new FakeSettingsBackend().vault_settings_port(), {
			list_vaults: async () => []
		});
		const stop = service.subscribe_changes(() => {});
		await expect(service.wait_for_change_subscription()).resolves.toBeUndefined();
		expect(() => stop()).not.toThrow();
	});
});
