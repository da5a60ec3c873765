import { afterEach, describe, expect, it, vi } from 'vitest';
import { ActionRegistry } from '../core/action_registry';
import { ACTION_IDS } from '../core/action_ids';
import { OpStore } from '../core/op_store.svelte';
import type { NoteMeta } from '../core/note_records';
import { UiStore } from '../core/ui_store.svelte';
import { EditorStore } from '../editor/editor_store.svelte';
import { TabStore } from '../tabs/tab_store.svelte';
import { FakeDocumentsBackend } from '../testing/fake_documents_backend';

const toasts = vi.hoisted(() => ({ error: vi.fn(), success: vi.fn(), warning: vi.fn(), dismiss: vi.fn() }));
vi.mock('svelte-sonner', () => ({ toast: toasts }));

const { NoteService } = await import('./note_service');
const { register_note_actions, rename_target } = await import('./note_actions');

afterEach(() => vi.clearAllMocks());

/** A window's note actions over real stores and the note service, files in memory. */
function setup(files: Record<string, string> = {}, { vault = true } = {}) {
	const backend = new FakeDocumentsBackend('v', files);
	const notes_port = backend.notes_port();
	const external_notes_port = backend.external_notes_port();
	const editor_store = new EditorStore();
	const tab_store = new TabStore();
	const ui = new UiStore();
	const registry = new ActionRegistry();
	const vault_store = { vault: vault ? { id: 'v', path: '/vault', is_scratch: false } : null };
	let typed: { note_id: string; markdown: string; revision: number } | null = null;
	const editor_service = {
		flush: () => typed,
		mark_clean: vi.fn(),
		rename_buffer: vi.fn()
	};
	const note_service = new NoteService({
		notes_port,
		external_notes_port,
		vault_store,
		notes_store: {
			add_note: () => {},
			remove_note: () => {},
			rename_note: () => {},
			has_note: (path) => backend.files.has(path)
		},
		editor_store,
		op_store: new OpStore(),
		editor_service,
		now_ms: () => 7,
		on_file_written: () => {},
		has_conflict: (path) => tab_store.has_conflict(path)
	});
	const recent_files = {
		forget: vi.fn(async () => {}),
		rename: vi.fn(async () => {}),
		record_visit: vi.fn(async () => true)
	};
	const workspace = {
		open_paths: vi.fn(async (): Promise<{ status: 'opened' } | { status: 'failed'; error: string }> => ({
			status: 'opened'
		})),
		resolve_file: vi.fn(async (path: string) => ({
			status: 'resolved' as const,
			file: path.startsWith('/vault/')
				? { root_id: 'v', note_path: path.slice('/vault/'.length) }
				: { root_id: 'elsewhere', note_path: path.slice(path.lastIndexOf('/') + 1) }
		}))
	};
	const reload_folder = vi.fn();
	const mount_file_root = vi.fn();
	registry.register({ id: ACTION_IDS.app_mount_file_root, label: 'Mount File Root', execute: mount_file_root });
	registry.register({ id: ACTION_IDS.tab_confirm_close_save, label: 'Save and Close', execute: vi.fn() });
	register_note_actions({
		registry,
		ui,
		vault_store,
		editor_store,
		tab_store,
		note_service,
		recent_files,
		workspace,
		clipboard: { copy_open_note_markdown: vi.fn(async () => {}) },
		notes: { toggle_star_path: vi.fn() },
		reload_folder,
		settle_active_tab: async () => {}
	});
	/** The user types into the open note: the editor hands the text over and marks it dirty. */
	const type = (markdown: string) => {
		const id = editor_store.open_note!.meta.id;
		typed = { note_id: id, markdown, revision: 1 };
		editor_store.set_markdown(id, markdown);
		editor_store.set_dirty(id, true);
		tab_store.set_dirty(tab_store.active_tab!.id, true);
	};
	const run = (id: string, ...args: unknown[]) => registry.execute(id, ...args);
	const paths = () => tab_store.tabs.map((tab) => tab.note_path);
	return {
		backend,
		editor_store,
		tab_store,
		ui,
		note_service,
		external_notes_port,
		recent_files,
		workspace,
		reload_folder,
		mount_file_root,
		vault_store,
		type,
		run,
		paths
	};
}

describe('opening', () => {
	it('opens a note in a new tab, and a note already in a background tab in that tab', async () => {
		const { run, paths, tab_store, editor_store, ui } = setup({ 'a.md': 'A', 'day/b.md': 'B' });
		await run(ACTION_IDS.note_open, 'a.md');
		await run(ACTION_IDS.note_open, { note_path: 'day/b.md' });
		await run(ACTION_IDS.note_open, 'a.md');
		expect(paths()).toEqual(['a.md', 'day/b.md']);
		expect(tab_store.active_tab).toMatchObject({ id: 'a.md', title: 'a' });
		expect(editor_store.open_note?.markdown).toBe('A');
		expect(ui.selected_folder_path).toBe('');
	});

	it('a recent file deleted outside the program is forgotten, with a message', async () => {
		const { run, paths, recent_files } = setup();
		await run(ACTION_IDS.note_open, { note_path: 'gone.md', cleanup_if_missing: true });
		expect(paths()).toEqual([]);
		expect(recent_files.forget).toHaveBeenCalledWith('gone.md');
		expect(toasts.error).toHaveBeenCalledWith('Document no longer exists');
	});

	it('new drafts take the next free number among the tab titles', async () => {
		const { run, tab_store } = setup();
		await run(ACTION_IDS.note_create);
		await run(ACTION_IDS.note_create);
		expect(tab_store.tabs.map((tab) => tab.title)).toEqual(['Untitled-1', 'Untitled-2']);
		expect(tab_store.get_cached_note('draft:7:Untitled-2')?.meta.title).toBe('Untitled-2');
	});

	it.each([
		['a file inside the vault opens as a vault note', '/vault/day/b.md', 'in_vault'],
		['a file elsewhere goes to the window of its root', '/home/u/x.md', 'handed'],
		['a file that cannot be handed over is reported', '/home/u/y.md', 'failed']
	])('by path: %s', async (_, path, outcome) => {
		const context = setup({ 'day/b.md': 'B' });
		if (outcome === 'failed')
			context.workspace.open_paths.mockResolvedValueOnce({ status: 'failed', error: 'no window' });
		await context.run(ACTION_IDS.note_open_absolute, `  ${path} `);
		expect(context.paths()).toEqual(outcome === 'in_vault' ? ['day/b.md'] : []);
		expect(context.workspace.open_paths).toHaveBeenCalledTimes(outcome === 'in_vault' ? 0 : 1);
		if (outcome === 'failed') expect(toasts.error).toHaveBeenCalledWith('no window');
	});

	it('by path without a vault, the window opens the file with its folder as root', async () => {
		const { run, mount_file_root, workspace } = setup({}, { vault: false });
		await run(ACTION_IDS.note_open_absolute, '/home/u/x.md');
		expect(mount_file_root).toHaveBeenCalledWith('/home/u/x.md');
		expect(workspace.resolve_file).not.toHaveBeenCalled();
	});

	it('"Open File" opens what the dialog chose, and nothing when it was cancelled', async () => {
		const { run, external_notes_port, mount_file_root, ui } = setup({}, { vault: false });
		await run(ACTION_IDS.note_open_external);
		external_notes_port.choose_open_path.mockImplementationOnce(async () => {
			expect(ui.system_dialog_open).toBe(true);
			return '/home/u/x.md';
		});
		await run(ACTION_IDS.note_open_external);
		expect(mount_file_root.mock.calls).toEqual([['/home/u/x.md']]);
		expect(ui.system_dialog_open).toBe(false);
	});
});

describe('saving', () => {
	it('a draft goes through the save dialog: cancelled changes nothing, a name without extension gets ".md"', async () => {
		const { run, type, backend, external_notes_port, tab_store, recent_files } = setup();
		await run(ACTION_IDS.note_create);
		type('plan text');
		await run(ACTION_IDS.note_request_save);
		expect(external_notes_port.choose_save_path).toHaveBeenCalledWith('/vault/Untitled-1.md');
		expect(tab_store.active_tab?.id).toBe('draft:7:Untitled-1');
		external_notes_port.choose_save_path.mockResolvedValueOnce('/vault/Plan');
		await run(ACTION_IDS.note_request_save);
		expect(backend.text('Plan.md')).toBe('plan text');
		expect(tab_store.active_tab).toMatchObject({ id: 'Plan.md', title: 'Plan', is_dirty: false });
		expect(recent_files.record_visit).toHaveBeenCalledWith({ note_path: 'Plan.md', title: 'Plan' });
		expect(toasts.success).toHaveBeenCalledWith('Saved Plan.md', expect.objectContaining({ duration: 8_000 }));
	});

	it.each([
		['a clean tab of the target gives way, one tab is left', false, ['b.md'], 'mine'],
		['a dirty tab of the target stops the save', true, ['b.md', 'a.md'], 'B']
	])('save-as onto a path another tab shows: %s', async (_, dirty, tabs, on_disk) => {
		const { run, type, backend, external_notes_port, tab_store, paths } = setup({ 'a.md': 'A', 'b.md': 'B' });
		await run(ACTION_IDS.note_open, 'b.md');
		if (dirty) type('edits of b');
		await run(ACTION_IDS.note_open, 'a.md');
		type('mine');
		external_notes_port.choose_save_path.mockResolvedValueOnce('/vault/b.md');
		await run(ACTION_IDS.note_save_as);
		expect(paths()).toEqual(tabs);
		expect(backend.text('b.md')).toBe(on_disk);
		if (dirty)
			expect(toasts.error).toHaveBeenCalledWith('b is open with unsaved changes. Save or close that tab first.');
		else expect(tab_store.active_tab?.id).toBe('b.md');
	});

	it('a manual save refused by an outside change marks the tab, so the user is asked', async () => {
		const { run, type, backend, tab_store } = setup({ 'a.md': 'A' });
		await run(ACTION_IDS.note_open, 'a.md');
		backend.put('a.md', 'outside');
		type('mine');
		await run(ACTION_IDS.note_request_save);
		expect(backend.text('a.md')).toBe('outside');
		expect(tab_store.has_conflict('a.md')).toBe(true);
		await run(ACTION_IDS.note_request_save);
		expect(backend.text('a.md')).toBe('outside');
	});

	it('a failed save is reported and leaves the tab dirty', async () => {
		const { run, type, backend, tab_store } = setup({ 'a.md': 'A' });
		await run(ACTION_IDS.note_open, 'a.md');
		type('mine');
		backend.files.delete('a.md');
		await run(ACTION_IDS.note_request_save);
		expect(toasts.error).toHaveBeenCalledWith(expect.stringContaining('conflict:file_missing'));
		expect(tab_store.active_tab?.is_dirty).toBe(true);
	});
});

describe('deleting and renaming', () => {
	const meta = (path: string): NoteMeta => ({ id: path, path, name: path, title: path, mtime_ms: 0, size_bytes: 0 });

	it('a failed delete keeps the tab and its edits; a delete that works closes it', async () => {
		const { run, type, backend, tab_store, ui, editor_store, recent_files } = setup({ 'a.md': 'A', 'b.md': 'B' });
		await run(ACTION_IDS.note_open, 'b.md');
		await run(ACTION_IDS.note_open, 'a.md');
		type('edits');
		backend.files.delete('a.md');
		await run(ACTION_IDS.note_request_delete, meta('a.md'));
		await run(ACTION_IDS.note_confirm_delete);
		expect(tab_store.active_tab).toMatchObject({ id: 'a.md', is_dirty: true });
		expect(editor_store.open_note?.markdown).toBe('edits');
		expect(ui.delete_note_dialog.open).toBe(true);
		backend.put('a.md', 'A');
		await run(ACTION_IDS.note_confirm_delete);
		expect(tab_store.tabs.map((tab) => tab.id)).toEqual(['b.md']);
		expect(recent_files.forget).toHaveBeenCalledWith('a.md');
		expect(ui.delete_note_dialog.open).toBe(false);
		expect(editor_store.open_note?.meta.id).toBe('b.md');
	});

	it.each([
		['day/a.md', 'b', 'day/b.md'],
		['day/a.md', 'b.md', 'day/b.md'],
		['day/a.md', 'todo.txt', 'day/todo.txt.md'],
		['a.md', 'Notes v2', 'Notes v2.md']
	])('renaming %s to %j gives %s', (path, name, expected) => {
		expect(rename_target(path, name)).toBe(expected);
	});

	it('renaming onto an existing note asks first; overwriting leaves one tab for it', async () => {
		const { run, backend, tab_store, ui, recent_files } = setup({ 'a.md': 'A', 'b.md': 'B', 'c.md': 'C' });
		await run(ACTION_IDS.note_open, 'b.md');
		await run(ACTION_IDS.note_open, 'a.md');
		await run(ACTION_IDS.note_open, 'c.md');
		await run(ACTION_IDS.note_request_rename, meta('a.md'));
		expect(ui.rename_note_dialog).toMatchObject({ open: true, new_name: 'a' });
		await run(ACTION_IDS.note_update_rename_name, 'b.md');
		await run(ACTION_IDS.note_confirm_rename);
		expect(ui.rename_note_dialog.show_overwrite_confirm).toBe(true);
		expect(backend.text('b.md')).toBe('B');
		await run(ACTION_IDS.note_confirm_rename_overwrite);
		expect(backend.text('b.md')).toBe('A');
		expect(tab_store.tabs.map((tab) => tab.id)).toEqual(['b.md', 'c.md']);
		expect(recent_files.rename).toHaveBeenCalledWith('a.md', 'b.md');
		expect(ui.rename_note_dialog.open).toBe(false);
	});
});
