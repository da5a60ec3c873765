import { toast } from 'svelte-sonner';
import { ACTION_IDS } from '../core/action_ids';
import type { ActionRegistry } from '../core/action_registry';
import type { WorkspaceService } from './workspace_service';

export interface WindowActionsContext {
	registry: ActionRegistry;
	workspace: Pick<WorkspaceService, 'open_new_window' | 'focus_adjacent_window'>;
}

/** The document window's window actions; a failure shows its text. */
export function register_window_actions({ registry, workspace }: WindowActionsContext): void {
	const report = (result: { status: string; error?: string }) => {
		if (result.status === 'failed' && result.error !== undefined) toast.error(result.error);
	};
	registry.register({
		id: ACTION_IDS.window_new,
		label: 'New Window',
		execute: async () => report(await workspace.open_new_window())
	});
	registry.register({
		id: ACTION_IDS.window_focus_next,
		label: 'Next Window',
		execute: async () => report(await workspace.focus_adjacent_window('next'))
	});
	registry.register({
		id: ACTION_IDS.window_focus_previous,
		label: 'Previous Window',
		execute: async () => report(await workspace.focus_adjacent_window('previous'))
	});
}
