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
import { test_vault } from '../testing/vault_fixtures';
import { deferred } from '../testing/deferred';

const toasts = vi.hoisted(() => ({ error: vi.fn(), success: vi.fn(), info: vi.fn(), warning: vi.fn() }));
vi.mock('svelte-sonner', () => ({ toast: toasts }));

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
		// The editor's, the outline's, the recent files', the folder, the palette's and the find bar's
		// actions close the list.
		expect(ids.indexOf(ACTION_IDS.zoom_reset)).toBeLessThan(ids.indexOf(ACTION_IDS.app_editor_mount));
		expect(ids.indexOf(ACTION_IDS.outline_reveal_heading)).toBeLessThan(ids.indexOf(ACTION_IDS.recent_files_open));
		expect(ids.indexOf(ACTION_IDS.recent_files_clear_filter)).toBeLessThan(
			ids.indexOf(ACTION_IDS.folder_request_create)
		);
		expect(ids.indexOf(ACTION_IDS.filetree_toggle_star_selection)).toBeLessThan(ids.indexOf(ACTION_IDS.omnibar_toggle));
		expect(ids.indexOf(ACTION_IDS.omnibar_confirm_item)).toBeLessThan(ids.indexOf(ACTION_IDS.find_in_file_toggle));
		expect(ids.at(-1)).toBe(ACTION_IDS.find_in_file_prev);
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
			'assets',
			'file_search',
			'recent_files',
			'session',
			'shell',
			'print',
			'print_layout'
		]);
		expect(Object.keys(create_settings_window_ports())).toEqual([
			'settings',
			'vault_settings',
			'vault',
			'workspace',
			'shell',
			'clipboard',
			'color_scheme',
			'theme_probe'
		]);
	});
});

describe('document window app: tabs and session', () => {
	const work = test_vault('work');
	const root = { root_id: work.id, root_path: work.path, root_kind: 'vault' };
	const meta = (path: string, mtime_ms = 5) => ({
		id: path,
		path,
		name: path,
		title: path.replace(/\.md$/, ''),
		mtime_ms,
		size_bytes: 3
	});
	const entry = (note_path: string, extra: Record<string, unknown> = {}) => ({
		note_path,
		title: '',
		is_pinned: false,
		is_dirty: false,
		scroll_top: 0,
		cached_note: null,
		...extra
	});
	const draft = 'draft:7:Idea';
	const draft_note = { meta: meta(draft, 0), markdown: 'an idea', buffer_id: draft, is_dirty: true };
	const disk: Record<string, string> = { 'a.md': '# A', 'b.md': '# B' };

	let bridge: FakeBridge;
	let session: unknown;
	let owns: boolean;
	beforeEach(() => {
		bridge = install_fake_bridge('w2');
		session = null;
		owns = true;
		vi.spyOn(console, 'error').mockImplementation(() => {});
		vi.spyOn(console, 'warn').mockImplementation(() => {});
		bridge.answer('get_window_target', () => ({ kind: 'root', root, awaiting_tabs: false }));
		bridge.answer('open_vault', () => work);
		bridge.answer('claim_root_window', () => owns);
		bridge.answer('load_latest_vault_session', () => (typeof session === 'string' ? Promise.reject(session) : session));
		const note_id = (payload: unknown) => (payload as { noteId: string }).noteId;
		bridge.answer('read_note_meta', (payload) => {
			const id = note_id(payload);
			return id in disk ? meta(id) : Promise.reject('No such file or directory (os error 2)');
		});
		bridge.answer('read_notes_meta', (payload) =>
			(payload as { noteIds: string[] }).noteIds.map((id) =>
				id in disk ? { meta: meta(id) } : { error: 'No such file or directory (os error 2)' }
			)
		);
		bridge.answer('read_note', (payload) => ({ meta: meta(note_id(payload)), markdown: disk[note_id(payload)] }));
	});
	afterEach(() => {
		bridge.uninstall();
		vi.restoreAllMocks();
		vi.clearAllMocks();
	});

	const mounted = async () => {
		const app = create_document_window_app({ ports: create_document_window_ports(), default_mount_config: config });
		await app.action_registry.execute(ACTION_IDS.app_mounted);
		return app;
	};
	const paths = (app: { stores: { tab: { tabs: readonly { note_path: string }[] } } }) =>
		app.stores.tab.tabs.map((tab) => tab.note_path);
	const saved_sessions = () =>
		bridge.calls
			.filter((call) => call.command === 'save_latest_vault_session')
			.map((call) => call.payload as { vaultId: string; session: { tabs: { note_path: string }[] } });

	it('brings the stored tabs back on start, and saves them as the window closes', async () => {
		session = {
			tabs: [
				entry('b.md', { is_pinned: true }),
				entry('gone.md'),
				entry('a.md'),
				entry(draft, { cached_note: draft_note })
			],
			active_tab_path: draft
		};
		const app = await mounted();
		// In their order with their pins; the entry whose file is gone is left out, not the session.
		expect(paths(app)).toEqual(['b.md', 'a.md', draft]);
		expect(app.stores.tab.tabs.map((tab) => tab.is_pinned)).toEqual([true, false, false]);
		expect(app.stores.tab.active_tab_id).toBe(draft);
		expect(app.stores.editor.open_note?.markdown).toBe('an idea');

		await app.action_registry.execute(ACTION_IDS.app_confirm_close_window);
		const [saved] = saved_sessions();
		expect(saved.vaultId).toBe(work.id);
		expect(saved.session.tabs.map((tab) => tab.note_path)).toEqual(['b.md', 'a.md', draft]);
		expect(bridge.calls.map((call) => call.command)).toContain('plugin:window|destroy');
		app.destroy();
	});

	it('starts on a blank draft without a stored session, and shows why a stored one was moved aside', async () => {
		session = 'vault_session_moved:/home/me/work/.fennowick/sessions/latest.json.invalid-5';
		const app = await mounted();
		expect(paths(app)).toHaveLength(1);
		expect(app.stores.tab.active_tab?.title).toBe('Untitled-1');
		expect(toasts.error).toHaveBeenCalledWith('The saved tabs could not be read', {
			description: 'The file was moved to /home/me/work/.fennowick/sessions/latest.json.invalid-5',
			duration: 10_000
		});
		app.destroy();
	});

	it('saves only once it holds the session: after the grant, and before a restart, which it then answers', async () => {
		owns = false;
		session = { tabs: [entry('a.md')], active_tab_path: 'a.md' };
		const app = await mounted();
		// Another window holds the vault's session: nothing is read or written for it here.
		expect(bridge.calls.map((call) => call.command)).not.toContain('load_latest_vault_session');
		bridge.emit(WINDOW_EVENTS.prepare_restart, null);
		await settle();
		expect(saved_sessions()).toEqual([]);
		const reports = () => bridge.calls.filter((call) => call.command === 'report_restart_prepared').length;
		expect(reports()).toBe(1);

		bridge.emit(WINDOW_EVENTS.session_granted, null);
		bridge.emit(WINDOW_EVENTS.prepare_restart, null);
		await settle();
		expect(saved_sessions().map((saved) => saved.session.tabs.map((tab) => tab.note_path))).toEqual([paths(app)]);
		const order = bridge.calls.map((call) => call.command);
		expect(order.lastIndexOf('report_restart_prepared')).toBeGreaterThan(
			order.lastIndexOf('save_latest_vault_session')
		);
		expect(reports()).toBe(2);
		app.destroy();
	});

	it('writes nothing over the stored session while it is still being read', async () => {
		const stored = deferred<unknown>();
		session = stored.promise;
		const app = create_document_window_app({ ports: create_document_window_ports(), default_mount_config: config });
		const mounting = app.action_registry.execute(ACTION_IDS.app_mounted);
		await vi.waitFor(() => expect(bridge.calls.map((call) => call.command)).toContain('load_latest_vault_session'));
		// The claim is answered, the stored tabs not yet read: a restart now must not save the empty strip.
		bridge.emit(WINDOW_EVENTS.prepare_restart, null);
		await vi.waitFor(() =>
			expect(bridge.calls.filter((call) => call.command === 'report_restart_prepared')).toHaveLength(1)
		);
		expect(saved_sessions()).toEqual([]);
		stored.resolve({ tabs: [entry('a.md')], active_tab_path: 'a.md' });
		await mounting;
		bridge.emit(WINDOW_EVENTS.prepare_restart, null);
		await vi.waitFor(() => expect(saved_sessions()).toHaveLength(1));
		expect(saved_sessions()[0].session.tabs.map((tab) => tab.note_path)).toEqual(['a.md']);
		app.destroy();
	});

	it('adopts the tabs handed to it one by one: an unreadable payload is skipped, a gone file comes in as a draft', async () => {
		const app = await mounted();
		const handed = [
			JSON.stringify({ entry: entry('b.md'), is_active: false }),
			'{not json',
			JSON.stringify({
				entry: entry('gone.md', { is_dirty: true, cached_note: { ...draft_note, meta: meta('gone.md') } }),
				is_active: true
			})
		];
		bridge.answer('take_handed_off_tabs', () => handed.splice(0));
		bridge.emit(WINDOW_EVENTS.receive_tab, null);
		await vi.waitFor(() => expect(paths(app)).toHaveLength(3));
		const [, adopted, kept] = paths(app);
		expect(adopted).toBe('b.md');
		expect(kept.startsWith('draft:')).toBe(true);
		expect(app.stores.tab.active_tab_id).toBe(kept);
		expect(app.stores.editor.open_note?.markdown).toBe('an idea');
		app.destroy();
	});
});

describe('app context', () => {
	it('is not available outside a window page', () => {
		expect(() => get_app_context()).toThrow('app context is not available');
	});
});
