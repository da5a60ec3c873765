import { invoke_command } from '$shared/ipc';
import { create_logger } from '$shared/logger';
import { detect_platform } from '$shared/platform';
import { listen, type Unlisten } from '$shared/shell';
import { VAULT_FS_EVENT, type VaultFsEvent } from './watcher_types';

const log = create_logger('watcher_port');

/** The vault watcher's two commands and its event. Building it sends nothing. */
export function create_watcher_port() {
	return {
		watch_vault: async (vault_id: string): Promise<void> => {
			await invoke_command('watch_vault', { vaultId: vault_id });
		},
		unwatch_vault: async (vault_id: string): Promise<void> => {
			await invoke_command('unwatch_vault', { vaultId: vault_id });
		},
		/**
		 * Every `vault_fs_event` payload goes to the callback until the returned function is
		 * called; released before the listener exists, the listener is removed as soon as it does.
		 */
		subscribe_fs_events(callback: (event: VaultFsEvent) => void): () => void {
			// Outside the desktop shell no watcher reports anything.
			if (!detect_platform().is_desktop_shell) return () => {};
			let released = false;
			let stop: Unlisten | null = null;
			listen<VaultFsEvent>(VAULT_FS_EVENT, (event) => {
				if (!released) callback(event.payload);
			}).then(
				(unlisten) => {
					if (released) unlisten();
					else stop = unlisten;
				},
				(failure: unknown) => log.error('Listening to vault changes failed', { error: failure })
			);
			return () => {
				released = true;
				stop?.();
				stop = null;
			};
		}
	};
}

export type WatcherPort = ReturnType<typeof create_watcher_port>;
