import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { install_fake_bridge, type FakeBridge } from '../testing/fake_bridge';
import { ACTION_IDS } from '../core/action_ids';
import { register_ui_actions } from '../app/ui_actions';
import { closed_change_vault } from '../core/ui_dialogs';
import { module_context, settings_fixture, type SettingsFixture } from '../testing/window_fixture';
import { test_vault } from '../testing/vault_fixtures';
import type { TabStore } from '../tabs/tab_store.svelte';
import type { DocumentSaver, UnsavedTab } from './unsaved_documents';
import { register_vault_actions } from './vault_actions';
import { register_folder_actions } from '../notes/folder_actions';
import type { Vault } from './vault_types';

const toasts = vi.hoisted(() => ({ error: vi.fn(), success: vi.fn() }));
vi.mock('svelte-sonner', () => ({ toast: toasts }));

const work = test_vault('work');
const home = test_vault('home');
const scratch = test_vault('scratch', { name: 'Scratch', is_scratch: true });

interface Answer {
	resolve: (vault: Vault) => void;
	reject: (reason: string) => void;
}

/** The registry commands over a list of vaults, the way the back end answers them. */
function answer_registry(bridge: FakeBridge, vaults: Vault[]) {
	const by_id = (id: string) => vaults.find((vault) => vault.id === id);
	bridge.answer('list_vaults', () => [...vaults]);
	bridge.answer('open_vault_by_id', (payload) => {
		const vault = by_id((payload as { vaultId: string }).vaultId);
		if (vault === undefined) return Promise.reject('vault not found');
		if (!vault.is_available) return Promise.reject(`vault unavailable at path: ${vault.path}`);
		return vault;
	});
	bridge.answer('open_vault', (payload) => {
		const path = (payload as { args: { vault_path: string } }).args.vault_path;
		return vaults.find((vault) => vault.path === path) ?? Promise.reject('vault path is not a directory');
	});
	bridge.answer('open_scratch_vault', () => scratch);
	bridge.answer('claim_root_window', () => true);
}

describe('vault actions', () => {
	let bridge: FakeBridge;
	beforeEach(() => {
		bridge = install_fake_bridge('w1');
		answer_registry(bridge, [work, home, scratch]);
		vi.spyOn(console, 'error').mockImplementation(() => {});
	});
	afterEach(() => {
		bridge.uninstall();
		vi.clearAllMocks();
		vi.restoreAllMocks();
	});

	const commands = () => bridge.calls.map((call) => call.command).filter((name) => !name.startsWith('plugin:log'));
	const payload_of = (command: string) => bridge.calls.find((call) => call.command === command)?.payload;

	async function window_context(options: { settings?: SettingsFixture; open?: Vault } = {}) {
		const context = module_context([register_vault_actions, register_ui_actions, register_folder_actions], {
			settings: options.settings
		});
		await context.services.vault.initialize({ reset_app_state: false, bootstrap_default_vault_path: null });
		if (options.open !== undefined) context.stores.vault.set_vault(options.open);
		bridge.calls.length = 0;
		const { registry, stores } = context;
		return { context, registry, ui: stores.ui, vaults: stores.vault };
	}

	describe('in a window without a vault', () => {
		it('select opens the vault here, claims it and greets it with the dashboard', async () => {
			const remembered = { sidebar_open: false, sidebar_view: 'outline', sidebar_width: 25 };
			bridge.answer('get_vault_settings', () => ({ show_hidden_files: true }));
			bridge.answer('get_setting', (payload) =>
				(payload as { key: string }).key === 'ui_layout' ? { work: remembered } : null
			);
			const { registry, ui, vaults, context } = await window_context();
			ui.change_vault = { ...closed_change_vault(), open: true };
			await registry.execute(ACTION_IDS.vault_select, 'work');
			expect(commands()).toEqual([
				'open_vault_by_id',
				'remember_last_vault',
				// the root folder's first page, the known vaults and their pins, then the vault's
				// stars and its own settings
				'list_folder_contents',
				'list_vaults',
				'get_setting',
				'get_vault_setting',
				'get_vault_settings',
				// the dashboard's counts, in the background
				'get_folder_stats',
				// the sidebar layout remembered for the vault, read while the root is claimed
				'get_setting',
				'claim_root_window',
				// the file tree refreshed, the vault's stored tabs, and the counts again as the
				// dashboard opens
				'list_folder_contents',
				'load_latest_vault_session',
				'get_folder_stats'
			]);
			expect(payload_of('get_vault_settings')).toEqual({
				vaultId: 'work',
				keys: ['attachment_folder', 'store_attachments_with_note', 'show_hidden_files', 'show_non_markdown_folders']
			});
			expect(context.stores.settings.vault_id).toBe('work');
			expect(context.stores.settings.vault.show_hidden_files).toBe(true);
			expect(ui.ui_layout).toEqual(remembered);
			expect(payload_of('remember_last_vault')).toEqual({ args: { vault_id: 'work' } });
			expect(payload_of('claim_root_window')).toEqual({ rootId: 'work', rootPath: work.path, rootKind: 'vault' });
			expect(vaults.vault?.id).toBe('work');
			expect(ui.change_vault).toEqual(closed_change_vault());
			expect(ui.vault_dashboard.open).toBe(true);
		});

		it('leaves the dashboard closed when the user turned it off', async () => {
			const { registry, ui } = await window_context({
				settings: settings_fixture({ show_vault_dashboard_on_open: false })
			});
			await registry.execute(ACTION_IDS.vault_select, 'home');
			expect(ui.vault_dashboard.open).toBe(false);
		});

		it('shows why a vault did not open and marks a missing folder unavailable', async () => {
			const gone = test_vault('gone', { is_available: false });
			answer_registry(bridge, [work, gone]);
			const { registry, ui, vaults } = await window_context();
			vaults.set_recent_vaults([work, { ...gone, is_available: true }]);
			await registry.execute(ACTION_IDS.vault_select, 'gone');
			expect(ui.change_vault.is_loading).toBe(false);
			expect(ui.change_vault.error).toBe(
				`Desktop shell invoke failed: open_vault_by_id: vault unavailable at path: ${gone.path}`
			);
			expect(vaults.recent_vaults.find((vault) => vault.id === 'gone')?.is_available).toBe(false);
			expect(vaults.vault).toBeNull();
		});

		it('choose asks for a folder with the window told, then opens it here', async () => {
			bridge.answer('plugin:dialog|open', () => {
				expect(ui.system_dialog_open).toBe(true);
				return home.path;
			});
			const { registry, ui, vaults } = await window_context();
			await registry.execute(ACTION_IDS.vault_choose);
			expect(payload_of('plugin:dialog|open')).toEqual({ options: { directory: true, multiple: false } });
			expect(payload_of('open_vault')).toEqual({ args: { vault_path: home.path } });
			expect(ui.system_dialog_open).toBe(false);
			expect(vaults.vault?.id).toBe('home');
		});

		it('a cancelled folder dialog clears the loading state without an error', async () => {
			const { registry, ui, context } = await window_context();
			context.stores.op.fail('vault.change', 'earlier');
			await registry.execute(ACTION_IDS.vault_choose);
			expect(ui.change_vault).toEqual(closed_change_vault());
			expect(context.stores.op.get('vault.change').status).toBe('idle');
			expect(commands()).toEqual(['plugin:dialog|open']);
		});

		it('a failing folder dialog shows its text', async () => {
			bridge.answer('plugin:dialog|open', () => Promise.reject('no portal'));
			const { registry, ui } = await window_context();
			await registry.execute(ACTION_IDS.vault_choose);
			expect(ui.change_vault).toMatchObject({
				is_loading: false,
				error: 'Desktop shell invoke failed: plugin:dialog|open: no portal'
			});
		});

		it.each([
			['opens', (answer: Answer) => answer.resolve(work)],
			['fails', (answer: Answer) => answer.reject(`vault unavailable at path: ${work.path}`)]
		])('applies only the latest of two quick selections when the older one %s late', async (_name, settle) => {
			let older: Answer = { resolve: () => {}, reject: () => {} };
			bridge.answer('open_vault_by_id', (payload) => {
				const id = (payload as { vaultId: string }).vaultId;
				if (id === 'work') return new Promise((resolve, reject) => (older = { resolve, reject }));
				return home;
			});
			const { registry, vaults, ui } = await window_context();
			const first = registry.execute(ACTION_IDS.vault_select, 'work');
			await registry.execute(ACTION_IDS.vault_select, 'home');
			settle(older);
			await first;
			expect(vaults.vault?.id).toBe('home');
			expect(ui.change_vault).toEqual(closed_change_vault());
			expect(vaults.recent_vaults.every((vault) => vault.is_available)).toBe(true);
			expect(commands().filter((name) => name === 'claim_root_window')).toHaveLength(1);
		});

		it('a stale answer leaves the change state as it is', async () => {
			let release: () => void = () => {};
			bridge.answer('open_vault_by_id', () => new Promise((resolve) => (release = () => resolve(work))));
			const { registry, ui, vaults, context } = await window_context();
			ui.change_vault = { ...closed_change_vault(), open: true };
			const select = registry.execute(ACTION_IDS.vault_select, 'work');
			await vi.waitFor(() => expect(commands()).toContain('open_vault_by_id'));
			const loading = { ...closed_change_vault(), open: true, is_loading: true };
			expect(ui.change_vault).toEqual(loading);
			context.services.vault.open_file_root({ root_id: 'f'.repeat(64), root_path: '/tmp/loose' });
			release();
			await select;
			expect(vaults.is_file_root).toBe(true);
			expect(ui.change_vault).toEqual(loading);
		});
	});

	describe('in a window that shows a vault', () => {
		it('sends a listed vault to its own window and closes the dialog', async () => {
			const { registry, ui, vaults } = await window_context({ open: work });
			ui.change_vault = { ...closed_change_vault(), open: true };
			await registry.execute(ACTION_IDS.vault_select, 'home');
			expect(commands()).toEqual(['open_vault_window']);
			expect(payload_of('open_vault_window')).toEqual({ path: home.path });
			expect(vaults.vault?.id).toBe('work');
			expect(ui.change_vault).toEqual(closed_change_vault());
		});

		it('sends a chosen folder to its own window as well', async () => {
			bridge.answer('plugin:dialog|open', () => '/home/me/elsewhere');
			const { registry, vaults } = await window_context({ open: work });
			await registry.execute(ACTION_IDS.vault_choose);
			expect(payload_of('open_vault_window')).toEqual({ path: '/home/me/elsewhere' });
			expect(commands()).not.toContain('open_vault');
			expect(vaults.vault?.id).toBe('work');
		});

		it('keeps the dialog open with a toast when the other window cannot open', async () => {
			bridge.answer('open_vault_window', () => Promise.reject(`vault unavailable at path: ${home.path}`));
			const { registry, ui, vaults } = await window_context({ open: work });
			ui.change_vault = { ...closed_change_vault(), open: true };
			await registry.execute(ACTION_IDS.vault_select, 'home');
			const text = `Desktop shell invoke failed: open_vault_window: vault unavailable at path: ${home.path}`;
			expect(toasts.error).toHaveBeenCalledWith(text);
			expect(ui.change_vault).toMatchObject({ open: true, is_loading: false });
			expect(vaults.recent_vaults.find((vault) => vault.id === 'home')?.is_available).toBe(false);
		});

		it('switches itself for an id that is not listed and for a new scratch file', async () => {
			const { registry, ui, vaults } = await window_context({ open: work });
			vaults.set_recent_vaults([work]);
			await registry.execute(ACTION_IDS.vault_select, 'home');
			expect(vaults.vault?.id).toBe('home');

			ui.vault_dashboard = { open: false };
			await registry.execute(ACTION_IDS.vault_new_scratch_file);
			expect(vaults.vault?.id).toBe('scratch');
			expect(commands()).not.toContain('open_vault_window');
			// A scratch file ends on a blank document, not on the dashboard.
			expect(ui.vault_dashboard.open).toBe(false);
		});

		it.each([
			['the second pin', 1, ['open_vault_window']],
			['a slot past the pins', 2, []],
			['a negative slot', -1, []],
			['a fractional slot', 0.5, []],
			['a text', '1', []]
		])('select_pinned_slot with %s', async (_name, slot, expected) => {
			const { registry, vaults } = await window_context({ open: scratch });
			vaults.set_pinned_vault_ids(['work', 'home']);
			await registry.execute(ACTION_IDS.vault_select_pinned_slot, slot);
			expect(commands()).toEqual(expected);
			if (expected.length > 0) expect(payload_of('open_vault_window')).toEqual({ path: home.path });
		});
	});

	describe('dialog state, pins and removal', () => {
		it('opens the dialog without an old error and closes it with the operation reset', async () => {
			const { registry, ui, context } = await window_context({ open: work });
			ui.change_vault = { ...closed_change_vault(), error: 'old' };
			await registry.execute(ACTION_IDS.vault_request_change);
			expect(ui.change_vault).toEqual({ ...closed_change_vault(), open: true });
			context.stores.op.fail('vault.change', 'old');
			await registry.execute(ACTION_IDS.vault_close_change);
			expect(ui.change_vault).toEqual(closed_change_vault());
			expect(context.stores.op.get('vault.change').status).toBe('idle');
		});

		it('pins and unpins, and toasts what cannot be done', async () => {
			const { registry, vaults } = await window_context({ open: work });
			await registry.execute(ACTION_IDS.vault_toggle_pin, 'home');
			expect(vaults.pinned_vault_ids).toEqual(['home']);
			await registry.execute(ACTION_IDS.vault_toggle_pin, 'nowhere');
			await registry.execute(ACTION_IDS.vault_remove_from_registry, 'work');
			expect(toasts.error.mock.calls).toEqual([['Vault not found in recent list'], ['Cannot remove active vault']]);
		});

		it('forgets another vault through the back end', async () => {
			const { registry, vaults } = await window_context({ open: work });
			bridge.answer('list_vaults', () => [work, scratch]);
			await registry.execute(ACTION_IDS.vault_remove_from_registry, 'home');
			expect(payload_of('remove_vault_from_registry')).toEqual({ args: { vault_id: 'home' } });
			expect(vaults.recent_vaults.map((vault) => vault.id)).not.toContain('home');
			expect(toasts.error).not.toHaveBeenCalled();
		});
	});

	describe('unsaved documents', () => {
		const plan: UnsavedTab = { id: 'plan.md', note_path: 'plan.md', title: 'Plan' };
		const todo: UnsavedTab = { id: 'todo.md', note_path: 'todo.md', title: 'Todo' };

		/** The window's tabs hold the unsaved documents, each with its text cached; the first is active. */
		function hold_unsaved(tabs: TabStore, unsaved: UnsavedTab[]): void {
			for (const tab of unsaved) {
				tabs.open_tab(tab.note_path, tab.title);
				tabs.set_dirty(tab.id, true);
				tabs.set_cached_note(tab.id, {
					meta: { id: tab.id, path: tab.note_path, name: tab.title, title: tab.title, mtime_ms: 1, size_bytes: 1 },
					markdown: `# ${tab.id}`,
					buffer_id: tab.id,
					is_dirty: true
				});
			}
			if (unsaved.length > 0) tabs.activate_tab(unsaved[0].id);
		}

		function fake_saver(overrides: Partial<DocumentSaver> = {}) {
			return {
				save_note: vi.fn<DocumentSaver['save_note']>(overrides.save_note ?? (async () => ({ status: 'saved' })))
			};
		}

		async function dirty_window(unsaved: UnsavedTab[], saver = fake_saver()) {
			const setup = await window_context();
			hold_unsaved(setup.context.stores.tab, unsaved);
			Object.assign(setup.context.services, { note: saver });
			setup.ui.change_vault = { ...closed_change_vault(), open: true };
			return { ...setup, saver };
		}

		it('asks first, naming the one unsaved document', async () => {
			const { registry, ui, vaults } = await dirty_window([plan]);
			await registry.execute(ACTION_IDS.vault_select, 'work');
			expect(ui.change_vault).toEqual({
				open: false,
				confirm_discard_open: true,
				is_loading: false,
				error: null,
				unsaved_note_label: 'Plan'
			});
			expect(commands()).toEqual([]);
			expect(vaults.vault).toBeNull();
		});

		it('cancel goes back to the vault dialog; a later discard has nothing to run', async () => {
			const { registry, ui } = await dirty_window([plan, todo]);
			await registry.execute(ACTION_IDS.vault_select, 'work');
			expect(ui.change_vault.unsaved_note_label).toBeNull();
			await registry.execute(ACTION_IDS.vault_cancel_discard_change);
			expect(ui.change_vault).toEqual({ ...closed_change_vault(), open: true });
			await registry.execute(ACTION_IDS.vault_confirm_discard_change);
			expect(commands()).toEqual([]);
		});

		it("don't save switches without writing anything", async () => {
			const { registry, vaults, saver } = await dirty_window([plan]);
			await registry.execute(ACTION_IDS.vault_select, 'work');
			await registry.execute(ACTION_IDS.vault_confirm_discard_change);
			expect(vaults.vault?.id).toBe('work');
			expect(saver.save_note).not.toHaveBeenCalled();
		});

		it("don't save writes the session the vault leaves without the dropped edits, then switches", async () => {
			// A vault window opens another vault in a window of its own; the Scratch vault it opens here.
			const setup = await window_context({ open: home });
			setup.context.stores.session.set_owns_vault_session(true);
			hold_unsaved(setup.context.stores.tab, [plan, todo]);
			const saver = fake_saver();
			Object.assign(setup.context.services, { note: saver });
			setup.ui.change_vault = { ...closed_change_vault(), open: true };
			await setup.registry.execute(ACTION_IDS.vault_new_scratch_file);
			expect(commands()).toEqual([]);
			await setup.registry.execute(ACTION_IDS.vault_confirm_discard_change);
			expect(commands()[0]).toBe('save_latest_vault_session');
			const { vaultId, session } = payload_of('save_latest_vault_session') as {
				vaultId: string;
				session: { tabs: { note_path: string; is_dirty: boolean; cached_note: unknown }[] };
			};
			expect(vaultId).toBe('home');
			expect(session.tabs.map((tab) => [tab.note_path, tab.is_dirty, tab.cached_note])).toEqual([
				['plan.md', false, null],
				['todo.md', false, null]
			]);
			expect(saver.save_note).not.toHaveBeenCalled();
			expect(setup.vaults.vault?.id).toBe(scratch.id);
		});

		it('save & switch saves the active document, writes the others, then switches', async () => {
			const { registry, vaults, saver, ui } = await dirty_window([plan, todo]);
			await registry.execute(ACTION_IDS.vault_select, 'work');
			await registry.execute(ACTION_IDS.vault_confirm_save_change);
			expect(saver.save_note.mock.calls.map((call) => call[0]?.markdown ?? 'open note')).toEqual([
				'open note',
				'# todo.md'
			]);
			expect(vaults.vault?.id).toBe('work');
			expect(ui.change_vault).toEqual(closed_change_vault());
		});

		it.each([
			['the active save fails', { save_note: async () => ({ status: 'failed', error: 'disk full' }) }, 'disk full'],
			[
				'the active save hits a conflict',
				{ save_note: async () => ({ status: 'conflict' }) },
				'Could not save current document before switching vault.'
			],
			[
				'another tab cannot be written',
				{
					save_note: async (note?: unknown) => (note ? { status: 'failed', error: 'read-only' } : { status: 'saved' })
				},
				'read-only'
			],
			[
				"another tab's file changed on disk",
				{ save_note: async (note?: unknown) => ({ status: note ? 'conflict' : 'saved' }) },
				'Todo was changed on disk. Open it to choose which version to keep.'
			]
		] as const)('stays in the dialog with the error when %s, and can still discard', async (_name, overrides, text) => {
			const { registry, ui, vaults } = await dirty_window(
				[plan, todo],
				fake_saver(overrides as Partial<DocumentSaver>)
			);
			await registry.execute(ACTION_IDS.vault_select, 'work');
			await registry.execute(ACTION_IDS.vault_confirm_save_change);
			expect(ui.change_vault).toMatchObject({ confirm_discard_open: true, is_loading: false, error: text });
			expect(vaults.vault).toBeNull();
			await registry.execute(ACTION_IDS.vault_confirm_discard_change);
			expect(vaults.vault?.id).toBe('work');
		});
	});
});
