import { beforeEach, describe, expect, it, vi } from 'vitest';
import { ActionRegistry } from '../core/action_registry';
import { ACTION_IDS } from '../core/action_ids';
import { UiStore } from '../core/ui_store.svelte';
import { EditorStore } from '../editor/editor_store.svelte';
import type { NoteMeta } from '../editor/editor_types';
import { SessionService } from '../tabs/session_service';
import { SessionStore } from '../tabs/session_store.svelte';
import { TabStore } from '../tabs/tab_store.svelte';
import type { TabDropTarget } from '../workspace/workspace_port';
import { adopt_handed_off_tabs } from './adopt_handed_off_tabs';
import { register_tab_transfer_actions } from './tab_transfer_actions';

const toasts = vi.hoisted(() => ({ error: vi.fn(), info: vi.fn() }));
vi.mock('svelte-sonner', () => ({ toast: toasts }));

const meta = (path: string): NoteMeta => ({ id: path, path, name: path, title: path, mtime_ms: 1, size_bytes: 1 });

/** One window over a vault whose files are `disk`, with real tab, session and editor stores. */
function window_of(paths: string[], disk: string[] = paths) {
	const registry = new ActionRegistry();
	const tab_store = new TabStore();
	const editor_store = new EditorStore();
	const ui_store = new UiStore();
	const vault_store = { vault: { id: 'v1', path: '/v' }, is_file_root: false };
	const editor_service = {
		get_scroll_position: () => ({ scroll_top: 0, scroll_left: 0 }),
		get_code_block_heights: () => []
	};
	const note_service = {
		open_note: vi.fn(async (path: string) => {
			editor_store.set_open_note({ meta: meta(path), markdown: `# ${path}`, buffer_id: path, is_dirty: false });
			return { status: 'opened', selected_folder_path: '' };
		})
	};
	const session_service = new SessionService({
		session_port: {
			load_latest_session: async () => null,
			save_latest_session: async () => {},
			save_window_tabs: async () => {}
		},
		session_store: new SessionStore(),
		vault_store,
		tab_store,
		editor_store,
		notes_store: { add_note: () => {} },
		editor_service: { ...editor_service, flush: () => null },
		get_notes_meta: async (paths) =>
			paths.map((path) => (disk.includes(path) ? { status: 'found', meta: meta(path) } : { status: 'missing' })),
		now_ms: () => 77
	});
	const workspace_service = {
		resolve_tab_drop_target: vi.fn(async (): Promise<TabDropTarget> => ({ kind: 'source' })),
		move_tab_to_window: vi.fn(
			async () => ({ status: 'moved' }) as { status: 'moved' } | { status: 'failed'; error: string }
		),
		detach_tab_to_new_window: vi.fn(
			async () => ({ status: 'opened' }) as { status: 'opened' } | { status: 'failed'; error: string }
		),
		take_handed_off_tabs: vi.fn(async () => [] as { entry: unknown; is_active: unknown }[])
	};
	const close_window = vi.fn();
	registry.register({ id: ACTION_IDS.app_close_window, label: 'Close Window', execute: close_window });
	const context = {
		registry,
		tab_store,
		editor_store,
		ui_store,
		editor_service,
		note_service,
		vault_store,
		session_service,
		workspace_service
	};
	register_tab_transfer_actions(context);
	for (const path of paths) tab_store.open_tab(path, path);
	return { ...context, close_window, ids: () => tab_store.tabs.map((tab) => tab.id) };
}

beforeEach(() => vi.clearAllMocks());

describe('tab transfer', () => {
	it('moves a tab to the window it was dropped on, and closes a window left without tabs', async () => {
		const from = window_of(['a.md']);
		from.workspace_service.resolve_tab_drop_target.mockResolvedValueOnce({ kind: 'window', label: 'w2' });
		await from.registry.execute(ACTION_IDS.tab_drop, { tab_id: 'a.md', x: 900, y: 40 });
		expect(from.ids()).toEqual([]);
		expect(from.close_window).toHaveBeenCalled();
		const [[label, payload]] = from.workspace_service.move_tab_to_window.mock.calls as unknown as [string, unknown][];
		expect(label).toBe('w2');
		expect(payload).toMatchObject({ is_active: true, entry: { note_path: 'a.md' } });

		// The receiving window takes it in and shows it.
		const to = window_of(['b.md'], ['a.md', 'b.md']);
		to.workspace_service.take_handed_off_tabs.mockResolvedValueOnce([JSON.parse(JSON.stringify(payload))]);
		await adopt_handed_off_tabs(to);
		expect(to.ids()).toEqual(['b.md', 'a.md']);
		expect(to.editor_store.open_note?.meta.path).toBe('a.md');
	});

	it('puts the tab back, active, with an error toast when the move fails', async () => {
		const w = window_of(['a.md', 'b.md']);
		w.tab_store.activate_tab('a.md');
		w.workspace_service.move_tab_to_window.mockResolvedValueOnce({ status: 'failed', error: 'window not found' });
		await w.registry.execute(ACTION_IDS.tab_move_to_window, { tab_id: 'b.md', label: 'gone' });
		expect(w.ids()).toEqual(['a.md', 'b.md']);
		expect(w.tab_store.active_tab_id).toBe('b.md');
		expect(toasts.error).toHaveBeenCalledWith('window not found');
		expect(w.close_window).not.toHaveBeenCalled();
	});

	it.each([
		['over this window', { kind: 'source' } as TabDropTarget, ['a.md', 'b.md'], 0],
		['outside every window', { kind: 'new_window' } as TabDropTarget, ['a.md', 'b.md'], 1],
		['outside every window with one tab', { kind: 'new_window' } as TabDropTarget, ['a.md'], 0],
		['over a window of another vault', { kind: 'refused', reason: 'Not here' } as TabDropTarget, ['a.md', 'b.md'], 0]
	])(
		'a tab dropped %s goes to a new window only when the window keeps another',
		async (_name, target, paths, detaches) => {
			const w = window_of(paths);
			w.workspace_service.resolve_tab_drop_target.mockResolvedValueOnce(target);
			await w.registry.execute(ACTION_IDS.tab_drop, { tab_id: 'a.md', x: 5, y: 6 });
			expect(w.workspace_service.detach_tab_to_new_window).toHaveBeenCalledTimes(detaches);
			if (detaches > 0) {
				expect(w.workspace_service.detach_tab_to_new_window).toHaveBeenCalledWith(
					{ root_id: 'v1', root_path: '/v', root_kind: 'vault' },
					expect.objectContaining({ entry: expect.objectContaining({ note_path: 'a.md' }) }),
					{ x: 5, y: 6 }
				);
			}
			expect(w.ids()).toHaveLength(paths.length - detaches);
			if (target.kind === 'refused') expect(toasts.info).toHaveBeenCalledWith('Not here');
		}
	);

	it('adopts a tab it cannot open as a draft holding its text, and skips what cannot be read', async () => {
		const to = window_of([], []);
		const text = { meta: meta('gone.md'), markdown: 'kept words', buffer_id: 'gone.md', is_dirty: true };
		to.workspace_service.take_handed_off_tabs.mockResolvedValueOnce([
			{ entry: { note_path: 'gone.md', title: 'gone', is_dirty: true, cached_note: text }, is_active: true },
			{ entry: 'not an entry', is_active: true }
		]);
		await adopt_handed_off_tabs(to);
		expect(to.ids()).toEqual(['draft:77:gone']);
		expect(to.editor_store.open_note?.markdown).toBe('kept words');
	});
});
