import { invoke_command } from '$shared/ipc';
import type { FileSearchHit } from './search_types';

/** The two fuzzy path searches of the back end. Building it sends nothing. */
export function create_file_search_port() {
	return {
		/** The open vault's notes ranked against the query; a blank query only warms the index up. */
		search_files: async (vault_id: string, query: string, limit: number): Promise<FileSearchHit[]> =>
			(await invoke_command<FileSearchHit[] | null>('search_files', { vaultId: vault_id, query, limit })) ?? [],
		/** The given paths ranked against the query, without touching the disk. */
		search_paths: async (paths: readonly string[], query: string, limit: number): Promise<FileSearchHit[]> =>
			(await invoke_command<FileSearchHit[] | null>('search_paths', { paths, query, limit })) ?? []
	};
}

export type FileSearchPort = ReturnType<typeof create_file_search_port>;
