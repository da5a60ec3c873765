import { invoke_command } from '$shared/ipc';

/** A vault's latest session as stored: an object the session service alone reads. */
export type StoredSession = Record<string, unknown>;

/** The vault session commands. Building it sends nothing. */
export function create_session_port() {
	return {
		load_latest_session: async (vault_id: string): Promise<unknown> =>
			(await invoke_command<unknown>('load_latest_vault_session', { vaultId: vault_id })) ?? null,
		save_latest_session: async (vault_id: string, session: StoredSession): Promise<void> => {
			await invoke_command('save_latest_vault_session', { vaultId: vault_id, session });
		}
	};
}

export type SessionPort = ReturnType<typeof create_session_port>;
