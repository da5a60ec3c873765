import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { install_fake_bridge, type FakeBridge } from '../testing/fake_bridge';
import { ACTION_IDS } from '../core/action_ids';
import { register_app_actions } from './app_actions';
import { module_context, register_stand_ins, settings_fixture, type SettingsFixture } from '../testing/window_fixture';
import { register_ui_actions } from './ui_actions';
import { register_vault_actions } from '../vault/vault_actions';
import { register_folder_actions } from '../notes/folder_actions';
import type { Vault } from '../vault/vault_types';
import { test_vault } from '../testing/vault_fixtures';
import { deferred } from '../testing/deferred';
import { register_action_modules, settings_action_module } from './action_modules';
import { start_launch_ahead } from './launch_ahead';
import { invoke_command } from '$shared/ipc';
import type { MarkdownTree } from '../editor/editor_types';
import type { NoteDoc } from '../notes/notes_types';
import type { WindowLaunch } from '../workspace/workspace_port';

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

const toasts = vi.hoisted(() => ({ success: vi.fn(), error: vi.fn() }));
vi.mock('svelte-sonner', () => ({ toast: toasts }));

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
		const context = module_context([register_app_actions, settings_action_module, register_folder_actions], options);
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
		it('shows the window, reads its target and the settings, then takes pending files and tabs', async () => {
			bridge.answer('take_pending_files', () => ['/x/a.md', '/x/b.md']);
			bridge.answer('take_handed_off_tabs', () => [JSON.stringify({ entry: {}, is_active: true })]);
			bridge.answer('get_setting', (payload) =>
				(payload as { key: string }).key === 'recent_command_ids' ? ['zoom.in'] : null
			);
			const recent = { path: '/x/a.md', title: 'a', last_visited_at: 5 };
			bridge.answer('list_recent_files', () => [recent]);
			const { registry, ui, opened, stores } = app_context();
			await registry.execute(ACTION_IDS.app_mounted);
			expect(commands()).toEqual([
				'show_window',
				'get_window_target',
				// recent command ids, recent files, global settings, themes, hotkey overrides
				'get_setting',
				'list_recent_files',
				'get_settings',
				'get_settings',
				'get_setting',
				// the known vaults and their pins
				'list_vaults',
				'get_setting',
				// the sidebar layout of a window without a root
				'get_setting',
				'take_pending_files',
				'take_handed_off_tabs'
			]);
			expect(stores.settings.loaded).toBe(true);
			expect(ui.recent_command_ids).toEqual(['zoom.in']);
			expect(stores.recent_files.entries).toEqual([recent]);
			expect(opened).toEqual(['/x/a.md', '/x/b.md']);
			expect(ui.startup).toEqual({ status: 'idle', error: null });
		});

		it('ends in the error state when the settings cannot be read', async () => {
			bridge.answer('get_settings', () => Promise.reject('expected value at line 1 column 1'));
			const { registry, ui, stores } = app_context();
			await registry.execute(ACTION_IDS.app_mounted);
			expect(stores.settings.loaded).toBe(false);
			expect(ui.startup).toEqual({
				status: 'error',
				error: 'Desktop shell invoke failed: get_settings: expected value at line 1 column 1'
			});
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

		it('stays queued in a window that cannot open a note', async () => {
			bridge.answer('take_pending_files', () => ['/x/a.md']);
			const { registry, stores } = module_context([register_app_actions]);
			stores.ui.startup = { status: 'idle', error: null };
			await registry.execute(ACTION_IDS.app_open_pending_files);
			expect(commands()).toEqual([]);
		});
	});

	describe('app.new_file', () => {
		it.each([
			['without a root, a scratch file', false, ACTION_IDS.vault_new_scratch_file],
			['with a root, a note there', true, ACTION_IDS.note_create]
		])('starts %s, and is unavailable without that action', async (_name, with_root, target) => {
			const { registry, stores } = module_context([register_app_actions]);
			if (with_root) stores.vault.set_vault(test_vault('work'));
			const available = () => registry.get_available().some((action) => action.id === ACTION_IDS.app_new_file);
			expect(available()).toBe(false);
			await expect(registry.execute(ACTION_IDS.app_new_file)).resolves.toBeUndefined();
			const started: string[] = [];
			registry.register({ id: target, label: target, execute: () => void started.push(target) });
			expect(available()).toBe(true);
			await registry.execute(ACTION_IDS.app_new_file);
			expect(started).toEqual([target]);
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

		it('saves the sidebar layout before the window goes, and closes even when that fails', async () => {
			const { registry, ui } = app_context();
			ui.apply_ui_layout({ sidebar_open: false, sidebar_view: 'starred', sidebar_width: 22 });
			bridge.answer('set_setting', () => Promise.reject('disk full'));
			await registry.execute(ACTION_IDS.app_close_window);
			const saved = bridge.calls.find((call) => call.command === 'set_setting')?.payload;
			expect(saved).toEqual({
				key: 'ui_layout',
				value: { default: { sidebar_open: false, sidebar_view: 'starred', sidebar_width: 22 } }
			});
			expect(commands().slice(-2)).toEqual(['set_setting', 'plugin:window|destroy']);
			await settle();
			expect(logged()).toContain(
				'[settings_service] Save UI layout failed Desktop shell invoke failed: set_setting: disk full'
			);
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

		it('asks about unsaved tabs only where no vault session keeps them', async () => {
			for (const owns_session of [false, true]) {
				const { registry, ui, stores } = app_context({ settings: settings_fixture({ confirm_window_close: false }) });
				stores.tab.open_tab('/outside/a.md', 'a');
				stores.tab.set_dirty('/outside/a.md', true);
				stores.session.set_owns_vault_session(owns_session);
				if (owns_session) stores.vault.set_vault(test_vault('v'));
				await registry.execute(ACTION_IDS.app_close_window);
				if (owns_session) {
					expect(destroys()).toHaveLength(1);
				} else {
					expect(destroys()).toHaveLength(0);
					expect(ui.tab_close_confirm).toMatchObject({ open: true, tab_id: '/outside/a.md', close_mode: 'window' });
					expect(ui.close_window).toEqual({ confirm_open: false, is_closing: false });
				}
				bridge.calls.length = 0;
			}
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

describe('app.mounted: the window root', () => {
	let bridge: FakeBridge;
	const vault = (id: string, overrides: Partial<Vault> = {}): Vault => ({
		id,
		path: `/home/me/${id}`,
		name: id,
		created_at: 1,
		last_opened_at: 2,
		note_count: 3,
		is_available: true,
		is_scratch: false,
		...overrides
	});
	const work = vault('work');
	const scratch = vault('scratch', { name: 'Scratch', is_scratch: true });
	const folder_id = 'f'.repeat(64);

	beforeEach(() => {
		bridge = install_fake_bridge('main');
		bridge.answer('list_vaults', () => [work, scratch]);
		bridge.answer('open_vault', (payload) => {
			const path = (payload as { args: { vault_path: string } }).args.vault_path;
			return path === work.path ? work : Promise.reject(`vault path is not a directory`);
		});
		bridge.answer('open_scratch_vault', () => scratch);
		bridge.answer('claim_root_window', () => true);
	});
	afterEach(() => bridge.uninstall());

	const commands = () => bridge.calls.map((call) => call.command).filter((name) => !name.startsWith('plugin:log'));
	const payload_of = (command: string) => bridge.calls.find((call) => call.command === command)?.payload;

	function mount(target: unknown, settings?: SettingsFixture) {
		bridge.answer('get_window_target', () => target);
		// The start-up loads the settings from the back end, so that is where they are kept.
		if (settings !== undefined) bridge.answer('get_settings', () => ({ ...settings.global }));
		const modules = [
			register_app_actions,
			register_vault_actions,
			settings_action_module,
			register_ui_actions,
			register_folder_actions
		];
		const context = module_context(modules, { settings });
		register_stand_ins(context.registry, [ACTION_IDS.note_open_absolute]);
		return { ...context, run: () => context.registry.execute(ACTION_IDS.app_mounted) };
	}

	it('without a target lists the vaults and leaves the launcher showing', async () => {
		const { run, stores } = mount(null);
		await run();
		expect(stores.vault.vault).toBeNull();
		expect(stores.vault.recent_vaults.map((entry) => entry.id)).toEqual(['work', 'scratch']);
		expect(stores.ui.startup).toEqual({ status: 'idle', error: null });
		expect(commands()).not.toContain('claim_root_window');
	});

	it('without a target and with the dashboard turned off opens the Scratch vault', async () => {
		const { run, stores } = mount(null, settings_fixture({ show_vault_dashboard_on_open: false }));
		await run();
		expect(stores.vault.vault?.id).toBe('scratch');
		expect(stores.ui.vault_dashboard.open).toBe(false);
		expect(stores.ui.startup.status).toBe('idle');
	});

	it('starts loading the editor once a target is read, before that target opens; the launcher leaves it for later', async () => {
		const file = { root_id: 'work', root_path: work.path, root_kind: 'vault', note_path: 'a.md' };
		for (const [target, expected] of [
			[{ kind: 'file', file }, 1],
			[null, 0]
		] as const) {
			const { run, services } = mount(target);
			const preload = vi.spyOn(services.editor, 'preload').mockImplementation(() => {});
			let loading_when_opened: number | null = null;
			bridge.answer('open_vault', () => {
				loading_when_opened = preload.mock.calls.length;
				return work;
			});
			await run();
			expect(preload).toHaveBeenCalledTimes(expected);
			if (target !== null) expect(loading_when_opened).toBe(1);
		}
	});

	it('shows the start-up error when the vaults cannot be listed, and still takes pending files', async () => {
		bridge.answer('list_vaults', () => Promise.reject('registry is corrupt'));
		const { run, stores } = mount(null);
		await run();
		expect(stores.ui.startup).toEqual({
			status: 'error',
			error: 'Desktop shell invoke failed: list_vaults: registry is corrupt'
		});
		expect(commands()).toContain('take_pending_files');
	});

	it.each([
		[
			'a vault root',
			{ kind: 'root', root: { root_id: 'work', root_path: work.path, root_kind: 'vault' }, awaiting_tabs: true }
		],
		[
			'a file in a vault',
			{ kind: 'file', file: { root_id: 'work', root_path: work.path, root_kind: 'vault', note_path: 'a.md' } }
		]
	])('%s opens that vault, claims it and opens the dashboard', async (_name, target) => {
		const { run, stores } = mount(target);
		await run();
		expect(payload_of('open_vault')).toEqual({ args: { vault_path: work.path } });
		expect(payload_of('claim_root_window')).toEqual({ rootId: 'work', rootPath: work.path, rootKind: 'vault' });
		expect(stores.vault.vault?.id).toBe('work');
		expect(stores.ui.vault_dashboard.open).toBe(true);
		expect(stores.ui.startup.status).toBe('idle');
	});

	it.each([
		[
			'a folder root',
			{ kind: 'root', root: { root_id: folder_id, root_path: '/tmp/loose', root_kind: 'folder' }, awaiting_tabs: false }
		],
		[
			'a file in a folder',
			{
				kind: 'file',
				file: { root_id: folder_id, root_path: '/tmp/loose', root_kind: 'folder', note_path: '/tmp/loose/a.md' }
			}
		]
	])('%s mounts the folder without the registry and claims it', async (_name, target) => {
		const { run, stores } = mount(target);
		await run();
		expect(commands()).not.toContain('open_vault');
		expect(payload_of('claim_root_window')).toEqual({ rootId: folder_id, rootPath: '/tmp/loose', rootKind: 'folder' });
		expect(stores.vault.is_file_root).toBe(true);
		expect(stores.vault.vault?.name).toBe('loose');
		expect(stores.ui.startup.status).toBe('idle');
	});

	it('a folder root shows its remembered sidebar and no vault settings', async () => {
		const remembered = { sidebar_open: true, sidebar_view: 'outline', sidebar_width: 30 };
		bridge.answer('get_setting', (payload) =>
			(payload as { key: string }).key === 'ui_layout' ? { [folder_id]: remembered } : null
		);
		const target = {
			kind: 'root',
			root: { root_id: folder_id, root_path: '/tmp/loose', root_kind: 'folder' },
			awaiting_tabs: false
		};
		const { run, stores } = mount(target);
		stores.settings.set_vault('work', { ...stores.settings.vault, show_hidden_files: true });
		await run();
		expect(stores.ui.ui_layout).toEqual(remembered);
		expect(stores.settings.vault_id).toBeNull();
		expect(stores.settings.vault.show_hidden_files).toBe(false);
	});

	it('a file in a folder: its text is read before the root is claimed, its editor made meanwhile, and it opens before the tree is listed', async () => {
		const meta = { id: 'a.md', path: 'a.md', name: 'a.md', title: 'a', mtime_ms: 1, size_bytes: 3 };
		bridge.answer('read_note', () => ({ meta, markdown: '# A' }));
		// The tree's listing never comes.
		bridge.answer('list_folder_contents', () => new Promise(() => {}));
		const file = { root_id: folder_id, root_path: '/tmp/loose', root_kind: 'folder', note_path: 'a.md' };
		bridge.answer('get_window_target', () => ({ kind: 'file', file }));
		const context = module_context([register_action_modules]);
		const prepare = vi.spyOn(context.services.editor, 'prepare').mockImplementation(() => {});
		await context.registry.execute(ACTION_IDS.app_mounted);
		const order = commands();
		expect(order.indexOf('read_note')).toBeLessThan(order.indexOf('claim_root_window'));
		expect(order.filter((name) => name === 'read_note')).toHaveLength(1);
		expect(order).toContain('list_folder_contents');
		expect(prepare).toHaveBeenCalledWith(expect.objectContaining({ markdown: '# A', meta }));
		expect(context.stores.editor.open_note).toMatchObject({ markdown: '# A', buffer_id: 'a.md' });
		expect(context.stores.tab.tabs.map((tab) => tab.note_path)).toEqual(['a.md']);
		expect(context.stores.ui.startup.status).toBe('idle');
	});

	it("a file in a folder asked for with the page's start: the target and the text come from there, asked once", async () => {
		const meta = { id: 'a.md', path: 'a.md', name: 'a.md', title: 'a', mtime_ms: 1, size_bytes: 3 };
		bridge.answer('read_note', () => ({ meta, markdown: '# A' }));
		const file = { root_id: folder_id, root_path: '/tmp/loose', root_kind: 'folder', note_path: 'a.md' };
		bridge.answer('get_window_target', () => ({ kind: 'file', file }));
		start_launch_ahead({
			get_window_target: () => invoke_command<WindowLaunch | null>('get_window_target'),
			read_note: (root_id, note_path) => invoke_command<NoteDoc>('read_note', { vaultId: root_id, noteId: note_path }),
			load_editor: async () => {},
			load_grammars: async () => {}
		});
		const context = module_context([register_action_modules]);
		const prepare = vi.spyOn(context.services.editor, 'prepare').mockImplementation(() => {});
		await context.registry.execute(ACTION_IDS.app_mounted);
		const order = commands();
		expect(order.filter((name) => name === 'get_window_target' || name === 'read_note')).toEqual([
			'get_window_target',
			'read_note'
		]);
		expect(prepare).toHaveBeenCalledWith(expect.objectContaining({ markdown: '# A', meta }));
		expect(context.stores.tab.tabs.map((tab) => tab.note_path)).toEqual(['a.md']);
		expect(context.stores.ui.startup.status).toBe('idle');
	});

	it("a file in a folder asked for with the page's start: its editor is made from the tree a worker read meanwhile", async () => {
		const meta = { id: 'a.md', path: 'a.md', name: 'a.md', title: 'a', mtime_ms: 1, size_bytes: 3 };
		bridge.answer('read_note', () => ({ meta, markdown: '# A' }));
		const file = { root_id: folder_id, root_path: '/tmp/loose', root_kind: 'folder', note_path: 'a.md' };
		bridge.answer('get_window_target', () => ({ kind: 'file', file }));
		const tree: MarkdownTree = { type: 'root', children: [] };
		const read_tree = vi.fn(async () => tree);
		const start_tree_reader = () => ({ read: read_tree, cancel: () => {} });
		start_launch_ahead({
			get_window_target: () => invoke_command<WindowLaunch | null>('get_window_target'),
			read_note: (root_id, note_path) => invoke_command<NoteDoc>('read_note', { vaultId: root_id, noteId: note_path }),
			load_editor: async () => {},
			load_grammars: async () => {},
			start_tree_reader
		});
		const context = module_context([register_action_modules]);
		const prepare = vi.spyOn(context.services.editor, 'prepare').mockImplementation(() => {});
		await context.registry.execute(ACTION_IDS.app_mounted);
		expect(read_tree).toHaveBeenCalledWith('# A');
		expect(prepare).toHaveBeenCalledTimes(1);
		const [note, made_from] = prepare.mock.calls[0];
		expect(note).toMatchObject({ markdown: '# A', meta });
		await expect(made_from).resolves.toBe(tree);
		expect(context.stores.ui.startup.status).toBe('idle');
	});

	it.each([
		['a small note stays covered until its editor is made', '# A', true],
		['a larger note shows in the workspace at once', 'x'.repeat(70_000), false]
	])('a file in a folder: %s', async (_name, markdown, covered) => {
		const meta = { id: 'a.md', path: 'a.md', name: 'a.md', title: 'a', mtime_ms: 1, size_bytes: markdown.length };
		bridge.answer('read_note', () => ({ meta, markdown }));
		const file = { root_id: folder_id, root_path: '/tmp/loose', root_kind: 'folder', note_path: 'a.md' };
		bridge.answer('get_window_target', () => ({ kind: 'file', file }));
		const context = module_context([register_action_modules]);
		vi.spyOn(context.services.editor, 'prepare').mockImplementation(() => {});
		const made = deferred<void>();
		const waited = vi.spyOn(context.services.editor, 'until_prepared').mockReturnValue(made.promise);
		const mounting = context.registry.execute(ACTION_IDS.app_mounted);
		if (covered) {
			await vi.waitFor(() => expect(waited).toHaveBeenCalled());
			expect(context.stores.editor.open_note?.markdown).toBe(markdown);
			expect(context.stores.ui.startup.status).toBe('loading');
			made.resolve();
		}
		await mounting;
		expect(waited).toHaveBeenCalledTimes(covered ? 1 : 0);
		expect(context.stores.editor.open_note?.markdown).toBe(markdown);
		expect(context.stores.ui.startup.status).toBe('idle');
	});

	it('a vault target that cannot open ends in the start-up error without a root', async () => {
		const { run, stores } = mount({
			kind: 'root',
			root: { root_id: 'x', root_path: '/home/me/file.txt', root_kind: 'vault' },
			awaiting_tabs: false
		});
		await run();
		expect(stores.vault.vault).toBeNull();
		expect(stores.ui.startup).toEqual({
			status: 'error',
			error: 'Desktop shell invoke failed: open_vault: vault path is not a directory'
		});
	});

	it('a new-file target without a root starts in the Scratch vault', async () => {
		const { run, stores } = mount({ kind: 'new_file' });
		await run();
		expect(stores.vault.vault?.id).toBe('scratch');
		expect(stores.ui.startup.status).toBe('idle');
	});
});

describe('app.mount_file_root', () => {
	let bridge: FakeBridge;
	const work: Vault = {
		id: 'work',
		path: '/home/me/work',
		name: 'work',
		created_at: 1,
		last_opened_at: 2,
		note_count: 3,
		is_available: true,
		is_scratch: false
	};
	const folder_id = 'f'.repeat(64);

	beforeEach(() => {
		toasts.error.mockClear();
		bridge = install_fake_bridge('main');
		bridge.answer('list_vaults', () => [work]);
		bridge.answer('open_vault', () => work);
		bridge.answer('claim_root_window', () => true);
	});
	afterEach(() => bridge.uninstall());

	const commands = () => bridge.calls.map((call) => call.command).filter((name) => !name.startsWith('plugin:log'));
	const logged = () =>
		bridge.calls
			.filter((call) => call.command === 'plugin:log|log')
			.map((call) => (call.payload as { message: string }).message);

	it.each([
		['an empty text', ''],
		['a number', 7],
		['no argument', undefined]
	])('ignores %s', async (_name, argument) => {
		const { registry } = module_context([register_app_actions]);
		await registry.execute(ACTION_IDS.app_mount_file_root, argument);
		expect(commands()).toEqual([]);
		expect(toasts.error).not.toHaveBeenCalled();
	});

	it.each([
		[
			'a file that is gone, forgetting it among the recent files',
			'not_found:/tmp/loose/a.md',
			'File no longer exists',
			['open_file_path', 'forget_recent_files']
		],
		[
			'any other failure, with its whole text',
			'/tmp/loose/a.png is not a Markdown file',
			'Desktop shell invoke failed: open_file_path: /tmp/loose/a.png is not a Markdown file',
			['open_file_path']
		]
	])('toasts %s and opens nothing', async (_name, failure, shown, sent) => {
		bridge.answer('open_file_path', () => Promise.reject(failure));
		const { registry, stores } = module_context([register_app_actions]);
		await registry.execute(ACTION_IDS.app_mount_file_root, '/tmp/loose/a.md');
		expect(toasts.error).toHaveBeenCalledExactlyOnceWith(shown);
		expect(commands()).toEqual(sent);
		expect(stores.vault.vault).toBeNull();
		await settle();
		expect(logged()).toEqual([
			`[workspace_service] Resolving file failed Desktop shell invoke failed: open_file_path: ${failure}`
		]);
	});

	it.each([
		[
			'a file in a folder mounts that folder',
			{ root_id: folder_id, root_path: '/tmp/loose', root_kind: 'folder', note_path: '/tmp/loose/a.md' },
			'loose',
			true
		],
		[
			'a file in a vault opens that vault',
			{ root_id: 'work', root_path: work.path, root_kind: 'vault', note_path: 'a.md' },
			'work',
			false
		]
	])('%s', async (_name, file, root_name, is_file_root) => {
		bridge.answer('open_file_path', () => file);
		const { registry, stores } = module_context([
			register_app_actions,
			register_vault_actions,
			register_ui_actions,
			register_folder_actions
		]);
		await registry.execute(ACTION_IDS.app_mount_file_root, '/tmp/loose/a.md');
		expect(bridge.calls.find((call) => call.command === 'open_file_path')?.payload).toEqual({
			path: '/tmp/loose/a.md'
		});
		expect(stores.vault.vault?.name).toBe(root_name);
		expect(stores.vault.is_file_root).toBe(is_file_root);
		expect(bridge.calls.find((call) => call.command === 'claim_root_window')?.payload).toMatchObject({
			rootId: file.root_id
		});
		expect(toasts.error).not.toHaveBeenCalled();
	});

	it.each([
		[
			'folder',
			{ root_id: folder_id, root_path: '/tmp/loose', root_kind: 'folder', note_path: '/tmp/loose/a.md' },
			true
		],
		['vault', { root_id: 'work', root_path: work.path, root_kind: 'vault', note_path: 'a.md' }, false]
	])('a %s the window mounts ends a vault change in flight', async (_kind, file, is_file_root) => {
		const home = { ...work, id: 'home', path: '/home/me/home', name: 'home' };
		let release: () => void = () => {};
		bridge.answer('open_vault_by_id', () => new Promise((resolve) => (release = () => resolve(home))));
		bridge.answer('open_file_path', () => file);
		const { registry, stores } = module_context([
			register_app_actions,
			register_vault_actions,
			register_ui_actions,
			register_folder_actions
		]);
		const select = registry.execute(ACTION_IDS.vault_select, 'home');
		await vi.waitFor(() => expect(commands()).toContain('open_vault_by_id'));
		expect(stores.ui.change_vault.is_loading).toBe(true);
		await registry.execute(ACTION_IDS.app_mount_file_root, '/tmp/loose/a.md');
		release();
		await select;
		expect(stores.vault.vault?.id).toBe(file.root_id);
		expect(stores.vault.is_file_root).toBe(is_file_root);
		expect(stores.ui.change_vault.is_loading).toBe(false);
	});
});
