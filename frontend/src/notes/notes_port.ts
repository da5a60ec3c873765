import { invoke_command } from '$shared/ipc';
import type {
	FolderContents,
	FolderStats,
	MoveItem,
	MoveItemResult,
	NoteDoc,
	NoteMeta,
	NoteMetaReading
} from './notes_types';

const EMPTY_PAGE: FolderContents = Object.freeze({ notes: [], subfolders: [], total_count: 0, has_more: false });

/**
 * The window's only road to the note and folder commands (and the editor's wiki-link lookup).
 * It forwards arguments unchanged and catches nothing: a refused command rejects with the
 * wrapper's error, which the calling service reports.
 */
export function create_notes_port() {
	return {
		list_notes: async (vault_id: string): Promise<NoteMeta[]> =>
			(await invoke_command<NoteMeta[] | null>('list_notes', { vaultId: vault_id })) ?? [],
		list_folders: async (vault_id: string): Promise<string[]> =>
			(await invoke_command<string[] | null>('list_folders', { vaultId: vault_id })) ?? [],
		read_note: (vault_id: string, note_id: string) =>
			invoke_command<NoteDoc>('read_note', { vaultId: vault_id, noteId: note_id }),
		read_note_meta: (vault_id: string, note_id: string) =>
			invoke_command<NoteMeta>('read_note_meta', { vaultId: vault_id, noteId: note_id }),
		/** Each note's metadata in the order asked, in one command. */
		read_notes_meta: (vault_id: string, note_ids: readonly string[]) =>
			invoke_command<NoteMetaReading[]>('read_notes_meta', { vaultId: vault_id, noteIds: note_ids }),
		resolve_wiki_link: (vault_id: string, source_path: string, raw_target: string) =>
			invoke_command<string | null>('resolve_note_link', {
				vaultId: vault_id,
				sourcePath: source_path,
				rawTarget: raw_target
			}),
		/** Without an expected time (nothing or null) the back end writes without its check; 0 is a time. */
		write_note: (vault_id: string, note_id: string, markdown: string, expected_mtime_ms?: number | null) =>
			invoke_command<number>('write_note', {
				args: { vault_id, note_id, markdown, expected_mtime_ms: expected_mtime_ms ?? null }
			}),
		create_note: (vault_id: string, note_path: string, initial_markdown: string) =>
			invoke_command<NoteMeta>('create_note', { args: { vault_id, note_path, initial_markdown } }),
		create_folder: async (vault_id: string, parent_path: string, folder_name: string): Promise<void> => {
			await invoke_command('create_folder', { args: { vault_id, parent_path, folder_name } });
		},
		rename_note: async (vault_id: string, from: string, to: string): Promise<void> => {
			await invoke_command('rename_note', { args: { vault_id, from, to } });
		},
		delete_note: async (vault_id: string, note_id: string): Promise<void> => {
			await invoke_command('delete_note', { args: { vault_id, note_id } });
		},
		list_folder_contents: async (
			vault_id: string,
			folder_path: string,
			offset: number,
			limit: number
		): Promise<FolderContents> =>
			(await invoke_command<FolderContents | null>('list_folder_contents', {
				vaultId: vault_id,
				folderPath: folder_path,
				offset,
				limit
			})) ?? EMPTY_PAGE,
		rename_folder: async (vault_id: string, from_path: string, to_path: string): Promise<void> => {
			await invoke_command('rename_folder', { args: { vault_id, from_path, to_path } });
		},
		delete_folder: async (vault_id: string, folder_path: string): Promise<void> => {
			await invoke_command('delete_folder', { args: { vault_id, folder_path } });
		},
		get_folder_stats: (vault_id: string, folder_path: string) =>
			invoke_command<FolderStats>('get_folder_stats', { vaultId: vault_id, folderPath: folder_path }),
		move_items: async (
			vault_id: string,
			items: MoveItem[],
			target_folder: string,
			overwrite: boolean
		): Promise<MoveItemResult[]> =>
			(await invoke_command<MoveItemResult[] | null>('move_items', {
				args: { vault_id, items, target_folder, overwrite }
			})) ?? []
	};
}

export type NotesPort = ReturnType<typeof create_notes_port>;
