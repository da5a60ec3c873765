import { invoke_command } from '$shared/ipc';
import type { RecentFileEntry } from './recent_files_types';

/** The recent-files commands; each change answers with the list as saved. Building it sends nothing. */
export function create_recent_files_port() {
	const list = async (command: string, args?: Record<string, unknown>) =>
		(await invoke_command<RecentFileEntry[] | null>(command, args)) ?? [];
	return {
		list_recent_files: () => list('list_recent_files'),
		record_recent_file: (entry: RecentFileEntry) => list('record_recent_file', { entry }),
		forget_recent_files: (prefix: string) => list('forget_recent_files', { prefix }),
		rename_recent_files: (from: string, to: string) => list('rename_recent_files', { fromPrefix: from, toPrefix: to })
	};
}

export type RecentFilesPort = ReturnType<typeof create_recent_files_port>;
