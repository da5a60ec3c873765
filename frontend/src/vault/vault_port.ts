import { invoke_command } from '$shared/ipc';
import type { Vault } from './vault_types';

/** The vault registry commands and the native folder picker. Building it sends nothing. */
export function create_vault_port() {
	return {
		/** The chosen folder, or null when the user cancels. */
		async choose_vault(): Promise<string | null> {
			const chosen = await invoke_command<string | string[] | null>('plugin:dialog|open', {
				options: { directory: true, multiple: false }
			});
			return typeof chosen === 'string' ? chosen : null;
		},
		open_vault: (path: string) => invoke_command<Vault>('open_vault', { args: { vault_path: path } }),
		open_scratch_vault: () => invoke_command<Vault>('open_scratch_vault'),
		open_vault_by_id: (id: string) => invoke_command<Vault>('open_vault_by_id', { vaultId: id }),
		list_vaults: async (): Promise<Vault[]> => (await invoke_command<Vault[] | null>('list_vaults')) ?? [],
		remove_vault: async (id: string): Promise<void> => {
			await invoke_command('remove_vault_from_registry', { args: { vault_id: id } });
		},
		remember_last_vault: async (id: string): Promise<void> => {
			await invoke_command('remember_last_vault', { args: { vault_id: id } });
		},
		get_last_vault_id: async (): Promise<string | null> =>
			(await invoke_command<string | null>('get_last_vault_id')) ?? null
	};
}

export type VaultPort = ReturnType<typeof create_vault_port>;
