import { invoke_command } from '$shared/ipc';

/** A vault's latest session as stored: an object the session service alone reads. */
export type StoredSession = Record<string, unknown>;

/** The vault session commands. Building it sends nothing. */
export function create_session_port() {
	return {
		load_latest_session: async (vault_id: string): Promise<unknown> =>
			(await invoke_command<unknown>('load_latest_vault_session', { vaultId: vault_id })) ?? null,
		/** `taken_windows`: the other windows' lists this window has taken in as tabs. */
		save_latest_session: async (
			vault_id: string,
			session: StoredSession,
			taken_windows: readonly string[] = []
		): Promise<void> => {
			await invoke_command('save_latest_vault_session', { vaultId: vault_id, session, takenWindows: taken_windows });
		},
		/** A window without the session: its own unsaved tabs, beside the holder's. */
		save_window_tabs: async (vault_id: string, window_key: string, tabs: readonly unknown[]): Promise<void> => {
			await invoke_command('save_window_vault_tabs', { vaultId: vault_id, windowKey: window_key, tabs });
		}
	};
}

export type SessionPort = ReturnType<typeof create_session_port>;
