import { toast } from 'svelte-sonner';
import type { ActionRegistry } from '../core/action_registry';
import { ACTION_IDS } from '../core/action_ids';
import type { HandedOffTab, SessionTabEntry } from '../tabs/session_entries';
import type { SessionService } from '../tabs/session_service';
import type { LaunchRoot, TabDropTarget } from '../workspace/workspace_port';
import { bring_active_tab_into_editor, type TabShowInput } from './show_tab';

export interface TabTransferContext extends TabShowInput {
	registry: ActionRegistry;
	vault_store: {
		readonly vault: { readonly id: string; readonly path: string } | null;
		readonly is_file_root: boolean;
	};
	session_service: Pick<SessionService, 'export_tab' | 'adopt_tab'>;
	workspace_service: {
		resolve_tab_drop_target(x: number, y: number): Promise<TabDropTarget>;
		move_tab_to_window(
			label: string,
			tab: HandedOffTab
		): Promise<{ status: 'moved' } | { status: 'failed'; error: string }>;
		detach_tab_to_new_window(
			root: LaunchRoot,
			tab: HandedOffTab,
			point: { x: number; y: number } | null
		): Promise<{ status: 'opened' } | { status: 'failed'; error: string }>;
	};
}

const is_text = (value: unknown): value is string => typeof value === 'string' && value !== '';
const is_number = (value: unknown): value is number => typeof value === 'number' && Number.isFinite(value);
const field = (args: unknown, key: string): unknown =>
	typeof args === 'object' && args !== null ? (args as Record<string, unknown>)[key] : undefined;

/** Moving a tab to another window, out into a new one, or wherever it was dropped. */
export function register_tab_transfer_actions(context: TabTransferContext): void {
	const { registry, tab_store, vault_store, session_service, workspace_service } = context;

	/** Takes the tab out of this window; the hand-off puts it back when it fails. */
	const hand_off = async (
		tab_id: string,
		send: (payload: HandedOffTab) => Promise<{ status: string; error?: string }>
	): Promise<void> => {
		const entry: SessionTabEntry | null = session_service.export_tab(tab_id);
		if (entry === null) return;
		const payload: HandedOffTab = { entry, is_active: tab_store.active_tab_id === tab_id };
		// The tab is in neither window while it travels; its pane stays cached in case it returns.
		tab_store.close_tab(tab_id);
		const result = await send(payload);
		if (result.status === 'failed') {
			await session_service.adopt_tab(entry, { activate: true });
			await bring_active_tab_into_editor(context);
			toast.error(result.error ?? 'Moving the tab failed');
			return;
		}
		if (tab_store.has_tabs) await bring_active_tab_into_editor(context);
		else await registry.execute(ACTION_IDS.app_close_window);
	};

	const window_root = (): LaunchRoot | null => {
		const vault = vault_store.vault;
		if (vault === null) return null;
		return { root_id: vault.id, root_path: vault.path, root_kind: vault_store.is_file_root ? 'folder' : 'vault' };
	};

	registry.register({
		id: ACTION_IDS.tab_move_to_window,
		label: 'Move Tab to Window',
		execute: async (args) => {
			const tab_id = field(args, 'tab_id');
			const label = field(args, 'label');
			if (!is_text(tab_id) || !is_text(label)) return;
			await hand_off(tab_id, (payload) => workspace_service.move_tab_to_window(label, payload));
		}
	});

	registry.register({
		id: ACTION_IDS.tab_detach_to_new_window,
		label: 'Move Tab to New Window',
		when: () => tab_store.tabs.length > 1,
		execute: async (args) => {
			const given = field(args, 'tab_id');
			const tab_id = is_text(given) ? given : tab_store.active_tab_id;
			const root = window_root();
			if (tab_id === null || root === null) return;
			const x = field(args, 'x');
			const y = field(args, 'y');
			const point = is_number(x) && is_number(y) ? { x, y } : null;
			await hand_off(tab_id, (payload) => workspace_service.detach_tab_to_new_window(root, payload, point));
		}
	});

	registry.register({
		id: ACTION_IDS.tab_drop,
		label: 'Drop Tab',
		execute: async (args) => {
			const tab_id = field(args, 'tab_id');
			const x = field(args, 'x');
			const y = field(args, 'y');
			if (!is_text(tab_id) || !is_number(x) || !is_number(y) || tab_store.find_tab_by_path(tab_id) === null) return;
			const target = await workspace_service.resolve_tab_drop_target(x, y);
			if (target.kind === 'window') {
				await registry.execute(ACTION_IDS.tab_move_to_window, { tab_id, label: target.label });
			} else if (target.kind === 'refused') {
				// Never a window of its own over the windows the user aimed at.
				toast.info(target.reason);
			} else if (target.kind === 'new_window' && tab_store.tabs.length >= 2) {
				// A window's only tab is never torn out.
				await registry.execute(ACTION_IDS.tab_detach_to_new_window, { tab_id, x, y });
			}
		}
	});
}
