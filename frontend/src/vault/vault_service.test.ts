import { afterEach, beforeEach, describe, expect, it, vi, type MockInstance } from 'vitest';
import { OpStore } from '../core/op_store.svelte';
import { serialize_settings_writes, serialize_vault_settings_writes } from '../settings/settings_ports';
import { VAULT_SETTING_DEFAULTS } from '../settings/settings_schema';
import { SearchStore } from '../search/search_store.svelte';
import { FakeSettingsBackend } from '../testing/fake_settings_backend';
import { deferred } from '../testing/deferred';
import { fake_vault_port, type FakeVaultPort } from '../testing/fake_vault_port';
import { NOW_MS, test_vault } from '../testing/vault_fixtures';
import { FakeVault, fake_notes_port, type FakeNotesPort } from '../testing/fake_notes_port';
import { NotesStore } from '../notes/notes_store.svelte';
import { VaultService, folder_root_name, is_vault_unavailable_error, window_root_of } from './vault_service';
import { OpenVaultStore } from './vault_store.svelte';
import type { Vault } from './vault_types';

const work = test_vault('work');
const home = test_vault('home');
const config = { reset_app_state: false, bootstrap_default_vault_path: null };

describe('VaultService', () => {
	let port: FakeVaultPort;
	let notes_port: FakeNotesPort;
	let notes: NotesStore;
	let editor_store: { reset: ReturnType<typeof vi.fn<() => void>> };
	let store: OpenVaultStore;
	let ops: OpStore;
	let search: SearchStore;
	let service: VaultService;
	let backend: FakeSettingsBackend;
	let console_error: MockInstance<typeof console.error>;

	/** A window over the given registry and settings files; a second call is the same files after a reload. */
	function build(known: Vault[] = [work, home], settings = new FakeSettingsBackend()) {
		port = fake_vault_port(known);
		notes_port = fake_notes_port(
			new FakeVault('work', ['plan.md', 'docs/a.md', 'docs/b/c.md', 'empty/']),
			new FakeVault('home', ['home.md'])
		);
		backend = settings;
		store = new OpenVaultStore();
		notes = new NotesStore();
		editor_store = { reset: vi.fn<() => void>() };
		ops = new OpStore();
		search = new SearchStore();
		service = new VaultService({
			vault_port: port,
			notes_port,
			settings_port: serialize_settings_writes(settings.settings_port()),
			vault_settings_port: serialize_vault_settings_writes(settings.vault_settings_port()),
			vault_store: store,
			notes_store: notes,
			editor_store,
			op_store: ops,
			search_store: search,
			now_ms: () => NOW_MS
		});
	}

	beforeEach(() => {
		console_error = vi.spyOn(console, 'error').mockImplementation(() => {});
		build();
	});
	afterEach(() => vi.restoreAllMocks());

	const logged = async () => {
		await new Promise((resolve) => setTimeout(resolve, 0));
		return console_error.mock.calls.map((call) => String(call[0]));
	};

	describe('initialize', () => {
		it('lists the known vaults and reports no vault open', async () => {
			await expect(service.initialize(config)).resolves.toEqual({
				status: 'ready',
				has_vault: false,
				vault_settings: null
			});
			expect(store.recent_vaults.map((vault) => vault.id)).toEqual(['work', 'home']);
			expect(ops.get('app.startup').status).toBe('success');
			expect(port.open_vault).not.toHaveBeenCalled();
		});

		it('opens the bootstrap vault instead, after clearing the window when asked to', async () => {
			store.set_recent_vaults([test_vault('old')]);
			ops.fail('vault.pin', 'old failure');
			const answer = await service.initialize({ reset_app_state: true, bootstrap_default_vault_path: '/home/me/work' });
			expect(answer).toMatchObject({ status: 'ready', has_vault: true });
			expect(store.vault?.id).toBe('work');
			expect(port.remember_last_vault).toHaveBeenCalledWith('work');
			expect(ops.get('vault.pin').status).toBe('idle');
		});

		it('reports a failed listing as the start-up error', async () => {
			port.list_vaults.mockRejectedValue(new Error('registry is corrupt'));
			await expect(service.initialize(config)).resolves.toEqual({ status: 'error', error: 'registry is corrupt' });
			expect(ops.get('app.startup')).toMatchObject({ status: 'error', error: 'registry is corrupt' });
			expect(await logged()).toContain('[vault_service] App startup failed registry is corrupt');
		});
	});

	describe('opening', () => {
		const previous_hit = { path: 'old.md', name_offset: 0, score: 1, match_indices: [0] };

		it('registers, remembers and lists before it replaces the open vault', async () => {
			store.set_vault(home);
			search.set_file_results([previous_hit]);
			const result = await service.change_vault_by_id('work');
			expect(result).toEqual({
				status: 'opened',
				vault_settings: { ...VAULT_SETTING_DEFAULTS },
				opened_from_vault_switch: true
			});
			expect(store.vault).toEqual(work);
			expect(store.is_file_root).toBe(false);
			expect(store.recent_vaults.map((vault) => vault.id)).toEqual(['work', 'home']);
			expect(port.remember_last_vault).toHaveBeenCalledWith('work');
			expect(ops.get('vault.change').status).toBe('success');
			expect(search.file_results).toEqual([]);
		});

		it.each([
			['by path', (s: VaultService) => s.change_vault_by_path('/gone'), 'open_vault', 'Choose vault failed'],
			['by id', (s: VaultService) => s.change_vault_by_id('work'), 'open_vault_by_id', 'Select vault failed'],
			['scratch', (s: VaultService) => s.open_scratch_vault(), 'open_scratch_vault', 'Open scratch vault failed']
		] as const)('%s: a failure leaves the window as it was', async (_name, open, method, message) => {
			store.set_vault(home);
			search.set_file_results([previous_hit]);
			port[method].mockRejectedValue(new Error('vault unavailable at path: /gone'));
			await expect(open(service)).resolves.toEqual({ status: 'failed', error: 'vault unavailable at path: /gone' });
			expect(store.vault).toEqual(home);
			expect(search.file_results).toEqual([previous_hit]);
			expect(ops.get('vault.change')).toMatchObject({ status: 'error', error: 'vault unavailable at path: /gone' });
			expect(await logged()).toContain(`[vault_service] ${message} vault unavailable at path: /gone`);
		});

		it('loads the root folder, the stars and the counts of the vault it opens', async () => {
			backend.vault('work').starred_paths = ['docs', 'plan.md', 7];
			notes.set_notes([{ id: 'old.md', path: 'old.md', name: 'old', title: 'old', mtime_ms: 1, size_bytes: 1 }]);
			const stats = deferred<{ note_count: number; folder_count: number }>();
			notes_port.get_folder_stats.mockReturnValueOnce(stats.promise);
			await service.change_vault_by_id('work');
			expect(notes_port.list_folder_contents).toHaveBeenCalledWith('work', '', 0, 200);
			expect(notes.notes.map((note) => note.path)).toEqual(['plan.md']);
			expect(notes.folders.map((folder) => [folder.path, folder.markdown_subtree])).toEqual([
				['docs', 'has_markdown'],
				['empty', 'empty']
			]);
			expect(notes.starred_paths).toEqual(['docs', 'plan.md']);
			expect(editor_store.reset).toHaveBeenCalledTimes(1);
			expect(notes.dashboard_stats.status).toBe('loading');
			stats.resolve({ note_count: 3, folder_count: 3 });
			await vi.waitFor(() => expect(notes.dashboard_stats.status).toBe('ready'));
			expect(notes.dashboard_stats.value).toEqual({ note_count: 3, folder_count: 3 });
		});

		it('fails the whole open when the root folder cannot be listed', async () => {
			notes_port.list_folder_contents.mockRejectedValueOnce(new Error('not a directory'));
			await expect(service.change_vault_by_id('work')).resolves.toEqual({ status: 'failed', error: 'not a directory' });
			expect(store.vault).toBeNull();
		});

		it('drops the counts of an open that another open superseded', async () => {
			const stats = deferred<{ note_count: number; folder_count: number }>();
			notes_port.get_folder_stats.mockReturnValueOnce(stats.promise);
			await service.change_vault_by_id('work');
			await service.change_vault_by_id('home');
			stats.resolve({ note_count: 99, folder_count: 99 });
			await vi.waitFor(() => expect(notes.dashboard_stats.status).toBe('ready'));
			expect(notes.dashboard_stats.value).toEqual({ note_count: 1, folder_count: 0 });
		});

		it('fails the whole open when remembering it fails', async () => {
			port.remember_last_vault.mockRejectedValue(new Error('disk full'));
			await expect(service.change_vault_by_id('work')).resolves.toEqual({ status: 'failed', error: 'disk full' });
			expect(store.vault).toBeNull();
		});

		it('lets only the last of two quick opens reach the stores', async () => {
			const slow = deferred<Vault>();
			port.open_vault_by_id.mockImplementationOnce(() => slow.promise);
			const first = service.change_vault_by_id('work');
			const second = service.change_vault_by_id('home');
			await expect(second).resolves.toMatchObject({ status: 'opened' });
			slow.resolve(work);
			await expect(first).resolves.toEqual({ status: 'stale' });
			expect(store.vault?.id).toBe('home');
			expect(port.remember_last_vault).toHaveBeenCalledTimes(1);
			expect(ops.get('vault.change').status).toBe('success');
		});

		it.each([
			['answers after it', (slow: ReturnType<typeof deferred<Vault>>) => slow.resolve(work), { status: 'stale' }, []],
			[
				'fails after it',
				(slow: ReturnType<typeof deferred<Vault>>) => slow.reject(new Error('late failure')),
				{ status: 'failed', error: 'late failure' },
				['[vault_service] Select vault failed late failure']
			]
		] as const)(
			'an open superseded by a newer one that %s changes no store and leaves the operation to the newer one',
			async (_name, settle_first, answer, logs) => {
				const slow = deferred<Vault>();
				port.open_vault_by_id.mockImplementationOnce(() => slow.promise);
				const first = service.change_vault_by_id('work');
				await expect(service.change_vault_by_id('home')).resolves.toMatchObject({ status: 'opened' });
				settle_first(slow);
				await expect(first).resolves.toEqual(answer);
				expect(store.vault?.id).toBe('home');
				expect(ops.get('vault.change').status).toBe('success');
				expect(await logged()).toEqual(logs);
			}
		);

		it('shows a folder root at once and makes a vault open in flight stale', async () => {
			const slow = deferred<Vault>();
			port.open_vault_by_id.mockImplementationOnce(() => slow.promise);
			const open = service.change_vault_by_id('work');
			search.set_file_results([previous_hit]);
			service.open_file_root({ root_id: 'f'.repeat(64), root_path: '/home/me/loose/' });
			expect(search.file_results).toEqual([]);
			slow.resolve(work);
			await expect(open).resolves.toEqual({ status: 'stale' });
			expect(store.is_file_root).toBe(true);
			expect(store.vault).toEqual({
				id: 'f'.repeat(64),
				path: '/home/me/loose/',
				name: 'loose',
				created_at: NOW_MS,
				last_opened_at: NOW_MS,
				note_count: null,
				is_available: true
			});
			expect(window_root_of(store)).toEqual({
				root_id: 'f'.repeat(64),
				root_path: '/home/me/loose/',
				root_kind: 'folder'
			});
		});
	});

	describe('dashboard statistics and stars', () => {
		it('refreshes the counts of the open vault, and keeps an error as the statistics', async () => {
			await expect(service.refresh_dashboard_stats()).resolves.toEqual({ status: 'skipped' });
			await service.change_vault_by_id('work');
			await expect(service.refresh_dashboard_stats()).resolves.toEqual({
				status: 'ready',
				stats: { note_count: 3, folder_count: 3 }
			});
			notes_port.get_folder_stats.mockRejectedValueOnce(new Error('busy'));
			await expect(service.refresh_dashboard_stats()).resolves.toEqual({ status: 'failed', error: 'busy' });
			expect(notes.dashboard_stats).toEqual({ status: 'error', value: null, error: 'busy' });
			expect(await logged()).toContain('[vault_service] Load dashboard stats failed busy vault_id=work');
		});

		it('stores nothing when another vault opened while the counts were on their way', async () => {
			await service.change_vault_by_id('work');
			const stats = deferred<{ note_count: number; folder_count: number }>();
			notes_port.get_folder_stats.mockReturnValueOnce(stats.promise);
			const refresh = service.refresh_dashboard_stats();
			await service.change_vault_by_id('home');
			stats.resolve({ note_count: 5, folder_count: 5 });
			await expect(refresh).resolves.toEqual({ status: 'skipped' });
		});

		it('saves stars to the vault settings, but not for a folder root', async () => {
			await service.save_starred_paths('work', ['a.md']);
			expect(backend.vault('work').starred_paths).toEqual(['a.md']);
			service.open_file_root({ root_id: 'root', root_path: '/loose' });
			await service.save_starred_paths('root', ['b.md']);
			expect(backend.vault('root').starred_paths).toBeUndefined();
		});
	});

	describe('pins and removal', () => {
		beforeEach(async () => {
			await service.initialize(config);
		});

		it('pins a listed vault at once and refuses one that is not listed', async () => {
			await expect(service.toggle_vault_pin('home')).resolves.toEqual({ status: 'success' });
			expect(store.pinned_vault_ids).toEqual(['home']);
			expect(store.recent_vaults[0].id).toBe('home');
			await expect(service.toggle_vault_pin('nowhere')).resolves.toEqual({
				status: 'failed',
				error: 'Vault not found in recent list'
			});
			expect(ops.get('vault.pin').status).toBe('success');
		});

		it('forgets a vault and its pin, and refuses the open one without asking the back end', async () => {
			await service.toggle_vault_pin('home');
			await expect(service.remove_vault_from_registry('home')).resolves.toEqual({ status: 'success' });
			expect(store.recent_vaults.map((vault) => vault.id)).toEqual(['work']);
			expect(store.pinned_vault_ids).toEqual([]);

			await service.change_vault_by_id('work');
			await expect(service.remove_vault_from_registry('work')).resolves.toEqual({
				status: 'failed',
				error: 'Cannot remove active vault'
			});
			expect(port.remove_vault).toHaveBeenCalledTimes(1);
		});

		it('restores the list and the pins when the reload after a removal fails', async () => {
			await service.toggle_vault_pin('home');
			port.list_vaults.mockRejectedValueOnce(new Error('registry is corrupt'));
			await expect(service.remove_vault_from_registry('home')).resolves.toEqual({
				status: 'failed',
				error: 'registry is corrupt'
			});
			expect(store.recent_vaults.map((vault) => vault.id)).toEqual(['home', 'work']);
			expect(store.pinned_vault_ids).toEqual(['home']);
			expect(ops.get('vault.remove').status).toBe('error');
			expect(await logged()).toContain('[vault_service] Remove vault from registry failed registry is corrupt');
		});
	});

	describe('pins and vault settings in the settings files', () => {
		it('keeps pins across a reload, in pin order', async () => {
			await service.initialize(config);
			await service.toggle_vault_pin('home');
			await service.toggle_vault_pin('work');
			expect(backend.global.pinned_vault_ids).toEqual(['home', 'work']);

			const files = backend;
			build([work, home], files);
			await service.initialize(config);
			expect(store.pinned_vault_ids).toEqual(['home', 'work']);
			expect(store.recent_vaults.map((vault) => vault.id)).toEqual(['home', 'work']);

			await service.toggle_vault_pin('home');
			build([work, home], files);
			await service.initialize(config);
			expect(store.pinned_vault_ids).toEqual(['work']);
		});

		it('reads only the listed string ids, and pins again after every open', async () => {
			backend.global.pinned_vault_ids = ['home', 3, 'gone', 'home', null];
			await service.initialize(config);
			expect(store.pinned_vault_ids).toEqual(['home']);

			backend.global.pinned_vault_ids = ['work'];
			await service.change_vault_by_id('home');
			expect(store.pinned_vault_ids).toEqual(['work']);
		});

		it.each([
			['a list', 'not a list'],
			['an object', { home: true }]
		])('reads a stored value that is not %s as no pins', async (_name, value) => {
			backend.global.pinned_vault_ids = value;
			await service.initialize(config);
			expect(store.pinned_vault_ids).toEqual([]);
		});

		it('starts without pins when they cannot be read', async () => {
			backend.fail_reads = 'expected value at line 1 column 1';
			await expect(service.initialize(config)).resolves.toMatchObject({ status: 'ready' });
			expect(store.pinned_vault_ids).toEqual([]);
			expect(await logged()).toContain(
				'[vault_service] Load pinned vault IDs failed expected value at line 1 column 1'
			);
		});

		it('takes a pin back when it cannot be saved', async () => {
			await service.initialize(config);
			await service.toggle_vault_pin('work');
			backend.fail_writes = 'disk full';
			await expect(service.toggle_vault_pin('home')).resolves.toEqual({ status: 'failed', error: 'disk full' });
			expect(store.pinned_vault_ids).toEqual(['work']);
			expect(ops.get('vault.pin')).toMatchObject({ status: 'error', error: 'disk full' });
			expect(await logged()).toContain('[vault_service] Toggle vault pin failed disk full');
			expect(backend.global.pinned_vault_ids).toEqual(['work']);
		});

		it('writes the pins without a removed vault', async () => {
			await service.initialize(config);
			await service.toggle_vault_pin('home');
			await service.toggle_vault_pin('work');
			await service.remove_vault_from_registry('home');
			expect(backend.global.pinned_vault_ids).toEqual(['work']);
			expect(store.pinned_vault_ids).toEqual(['work']);
		});

		it('hands an opened vault its stored settings, coerced over the defaults', async () => {
			Object.assign(backend.vault('work'), {
				attachment_folder: 'files',
				show_hidden_files: true,
				show_non_markdown_folders: 'yes',
				unrelated: 1
			});
			const result = await service.change_vault_by_id('work');
			expect(result).toMatchObject({
				status: 'opened',
				vault_settings: {
					attachment_folder: 'files',
					store_attachments_with_note: false,
					show_hidden_files: true,
					show_non_markdown_folders: false
				}
			});
			expect(backend.reads.at(-1)).toEqual({ scope: 'vault', keys: Object.keys(VAULT_SETTING_DEFAULTS) });
		});

		it('opens with the default settings when the vault settings cannot be read', async () => {
			port.remember_last_vault.mockImplementation(async () => {
				backend.fail_reads = 'vault settings file is corrupt';
			});
			const result = await service.change_vault_by_id('work');
			expect(result).toEqual({
				status: 'opened',
				vault_settings: { ...VAULT_SETTING_DEFAULTS },
				opened_from_vault_switch: true
			});
			expect(store.vault?.id).toBe('work');
			expect(await logged()).toContain('[vault_service] Load vault settings failed vault settings file is corrupt');
		});

		it('gives the open vault its settings at start-up as well', async () => {
			backend.vault('work').show_hidden_files = true;
			store.set_vault(work);
			const answer = await service.initialize(config);
			expect(answer).toEqual({
				status: 'ready',
				has_vault: true,
				vault_settings: { ...VAULT_SETTING_DEFAULTS, show_hidden_files: true }
			});
		});
	});

	it.each([
		['/a/b', { status: 'selected', path: '/a/b' }],
		[null, { status: 'cancelled' }]
	])('choosing a folder answered %s gives %o', async (answer, choice) => {
		port.choose_vault.mockResolvedValue(answer);
		await expect(service.choose_vault_path()).resolves.toEqual(choice);
	});

	it('reports a failing folder picker without logging it', async () => {
		port.choose_vault.mockRejectedValue(new Error('no portal'));
		await expect(service.choose_vault_path()).resolves.toEqual({ status: 'failed', error: 'no portal' });
		expect(await logged()).toEqual([]);
	});
});

describe('vault helpers', () => {
	it.each([
		['Desktop shell invoke failed: open_vault_by_id: vault unavailable at path: /x', true],
		['The folder could not be found', true],
		['No such file or directory (os error 2)', true],
		['vault not found', false],
		['permission denied', false]
	])('%s is an unavailable vault: %s', (text, expected) => {
		expect(is_vault_unavailable_error(text)).toBe(expected);
	});

	it.each([
		['/home/me/notes', 'notes'],
		['/home/me/notes//', 'notes'],
		['C:\\Users\\me\\Notes\\', 'Notes'],
		['/', ''],
		['notes', 'notes']
	])('names the folder root %s %s', (path, name) => {
		expect(folder_root_name(path)).toBe(name);
	});

	it('gives the claimed root of a vault, and none without one', () => {
		const store = new OpenVaultStore();
		expect(window_root_of(store)).toBeNull();
		store.set_vault(work);
		expect(window_root_of(store)).toEqual({ root_id: 'work', root_path: work.path, root_kind: 'vault' });
	});
});
