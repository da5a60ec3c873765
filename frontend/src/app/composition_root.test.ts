import { flushSync } from 'svelte';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { CLOSE_REQUESTED_EVENT, RESIZED_EVENT } from '$shared/shell';
import { install_fake_bridge, type FakeBridge } from '../testing/fake_bridge';
import { ACTION_IDS } from '../core/action_ids';
import { register_action_modules } from './action_modules';
import { get_app_context } from './app_context';
import { create_document_window_app } from './composition_root';
import { create_document_window_ports, create_settings_window_ports } from './ports';
import { WINDOW_EVENTS } from '../workspace/workspace_port';
import { CLIPBOARD_WRITE_OP, ClipboardService } from '../clipboard';
import { TEST_ROOT } from '../testing/app_fixture.svelte';

// The real registration, watched for the record the modules receive.
vi.mock('./action_modules', async (original) => {
	const actual = await original<typeof import('./action_modules')>();
	return { register_action_modules: vi.fn(actual.register_action_modules) };
});

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
const config = { reset_app_state: false, bootstrap_default_vault_path: null };

describe('document window app', () => {
	let bridge: FakeBridge;
	beforeEach(() => {
		bridge = install_fake_bridge();
	});
	afterEach(() => bridge.uninstall());

	it('registers its modules in order and sends nothing while building', () => {
		const app = create_document_window_app({ ports: create_document_window_ports(), default_mount_config: config });
		const ids = app.action_registry.get_all().map((action) => action.id);
		expect(ids.slice(0, 9)).toEqual([
			ACTION_IDS.app_mount_file_root,
			ACTION_IDS.app_open_pending_files,
			ACTION_IDS.app_adopt_handed_off_tabs,
			ACTION_IDS.app_mounted,
			ACTION_IDS.app_new_file,
			ACTION_IDS.app_close_window,
			ACTION_IDS.app_confirm_close_window,
			ACTION_IDS.app_cancel_close_window,
			ACTION_IDS.vault_request_change
		]);
		expect(ids.indexOf(ACTION_IDS.ui_toggle_sidebar)).toBeLessThan(ids.indexOf(ACTION_IDS.help_open));
		// The theme actions come after help and before the update actions.
		expect(ids.indexOf(ACTION_IDS.help_close)).toBeLessThan(ids.indexOf(ACTION_IDS.theme_activate));
		expect(ids.lastIndexOf(ACTION_IDS.theme_system_scheme_changed)).toBeLessThan(ids.indexOf(ACTION_IDS.update_check));
		// The editor's, the outline's, the recent files', the folder and the palette's actions close the list.
		expect(ids.indexOf(ACTION_IDS.zoom_reset)).toBeLessThan(ids.indexOf(ACTION_IDS.app_editor_mount));
		expect(ids.indexOf(ACTION_IDS.outline_reveal_heading)).toBeLessThan(ids.indexOf(ACTION_IDS.recent_files_open));
		expect(ids.indexOf(ACTION_IDS.recent_files_clear_filter)).toBeLessThan(
			ids.indexOf(ACTION_IDS.folder_request_create)
		);
		expect(ids.indexOf(ACTION_IDS.filetree_toggle_star_selection)).toBeLessThan(ids.indexOf(ACTION_IDS.omnibar_toggle));
		expect(ids.at(-1)).toBe(ACTION_IDS.omnibar_confirm_item);
		// Only the full-screen watch asks the shell something as the reactors start; the title
		// follows when the effects first run.
		expect(bridge.calls.map((call) => call.command)).toEqual(['plugin:window|is_fullscreen']);
		app.destroy();
	});

	it('can run app.mounted at once, and the window events reach it until destroy', async () => {
		const app = create_document_window_app({ ports: create_document_window_ports(), default_mount_config: config });
		await app.action_registry.execute(ACTION_IDS.app_mounted);
		expect(app.stores.ui.startup.status).toBe('idle');

		await settle();
		bridge.calls.length = 0;
		bridge.emit(WINDOW_EVENTS.target_assigned, null);
		await settle();
		expect(bridge.calls.map((call) => call.command)).toContain('get_window_target');

		app.destroy();
		for (const event of [CLOSE_REQUESTED_EVENT, RESIZED_EVENT, ...Object.values(WINDOW_EVENTS)]) {
			expect(bridge.listener_count(event)).toBe(0);
		}
	});
});

describe('document window app: wiring', () => {
	let bridge: FakeBridge;
	beforeEach(() => {
		bridge = install_fake_bridge('w3');
	});
	afterEach(() => bridge.uninstall());

	const titles = () =>
		bridge.calls.filter((call) => call.command === 'plugin:window|set_title').map((call) => call.payload);

	it('titles the window after its root', async () => {
		const app = create_document_window_app({ ports: create_document_window_ports(), default_mount_config: config });
		flushSync();
		expect(titles()).toEqual([{ label: 'w3', value: 'Fennowick' }]);
		app.stores.vault.set_vault({ ...TEST_ROOT, name: 'Work' });
		flushSync();
		expect(titles().at(-1)).toEqual({ label: 'w3', value: 'Work' });
		app.destroy();
		app.stores.vault.clear();
		flushSync();
		expect(titles()).toHaveLength(2);
	});

	it('logs a refused title and goes on', async () => {
		bridge.answer('plugin:window|set_title', () => Promise.reject('window is gone'));
		const app = create_document_window_app({ ports: create_document_window_ports(), default_mount_config: config });
		flushSync();
		await settle();
		await settle();
		const logged = bridge.calls
			.filter((call) => call.command === 'plugin:log|log')
			.map((call) => (call.payload as { message: string }).message);
		expect(logged).toContain('[reactor_sets] Setting the window title failed window is gone');
		app.destroy();
	});

	it('gives the modules a clipboard service over the window port and operation store', async () => {
		const written: string[] = [];
		const ports = {
			...create_document_window_ports(),
			clipboard: { write_text: async (text: string) => void written.push(text) }
		};
		vi.mocked(register_action_modules).mockClear();
		const app = create_document_window_app({ ports, default_mount_config: config });
		const clipboard = vi.mocked(register_action_modules).mock.calls[0][0].services.clipboard;
		expect(clipboard).toBeInstanceOf(ClipboardService);
		await clipboard.copy_text('/home/me/Work/a.md');
		// Without an open note there is nothing to copy; with one its Markdown is copied.
		await clipboard.copy_open_note_markdown();
		expect(app.stores.op.get(CLIPBOARD_WRITE_OP).status).toBe('idle');
		app.stores.editor.set_open_note({
			meta: { id: 'a.md', path: 'a.md', name: 'a', title: 'a', mtime_ms: 5, size_bytes: 3 },
			markdown: '# A',
			buffer_id: 'a.md',
			is_dirty: false
		});
		await clipboard.copy_open_note_markdown();
		expect(written).toEqual(['/home/me/Work/a.md', '# A']);
		expect(app.stores.op.get(CLIPBOARD_WRITE_OP).status).toBe('success');
		app.destroy();
	});

	it('builds the clipboard port into both windows’ ports', () => {
		expect(Object.keys(create_document_window_ports())).toEqual([
			'vault',
			'notes',
			'external_notes',
			'settings',
			'vault_settings',
			'clipboard',
			'update',
			'watcher',
			'workspace',
			'color_scheme',
			'theme_probe',
			'editor',
			'file_search',
			'recent_files',
			'session'
		]);
		expect(Object.keys(create_settings_window_ports())).toEqual([
			'settings',
			'vault_settings',
			'vault',
			'workspace',
			'clipboard',
			'color_scheme',
			'theme_probe'
		]);
	});
});

describe('app context', () => {
	it('is not available outside a window page', () => {
		expect(() => get_app_context()).toThrow('app context is not available');
	});
});
