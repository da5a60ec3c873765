import { absolute_note_path } from '$shared/paths';
import type { StopReactor } from '../core/reactor';

export interface RepresentedFileReactorInput {
	vault_store: { readonly vault: { readonly path: string } | null };
	tab_store: { readonly active_tab: { readonly note_path: string } | null };
	workspace_service: { set_represented_file(path: string | null): Promise<void> };
}

/**
 * The window's file is its active tab's, on disk; a draft or no tab is none. A window starts with
 * none, and only changes are sent.
 */
export function represented_file_reactor({
	vault_store,
	tab_store,
	workspace_service
}: RepresentedFileReactorInput): StopReactor {
	let sent: string | null = null;
	return $effect.root(() => {
		$effect(() => {
			const tab = tab_store.active_tab;
			const path = tab === null ? null : absolute_note_path(vault_store.vault?.path ?? null, tab.note_path);
			if (path === sent) return;
			sent = path;
			void workspace_service.set_represented_file(path);
		});
	});
}
