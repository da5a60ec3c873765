import { invoke_command_raw } from '$shared/ipc';
import { invoke, open_dialog, save_dialog, type DialogFilter } from '$shared/shell';
import type { PastedImage } from '../core/ui_dialogs';
import type { NoteDoc, NoteMeta } from '../notes/notes_types';
import { MARKDOWN_EXTENSIONS } from './document_naming';

const MARKDOWN_FILTER: DialogFilter = { name: 'Markdown', extensions: [...MARKDOWN_EXTENSIONS] };

export interface ExternalImageRequest {
	note_path: string;
	image: PastedImage;
	custom_filename?: string | null;
}

// The single-file commands answer with the back end's own text on a refusal; the callers match
// "conflict:", "already exists" and the not-found words in it directly.
async function call<T>(command: string, args: Record<string, unknown>): Promise<T> {
	try {
		return await invoke<T>(command, args);
	} catch (failure) {
		throw failure instanceof Error ? failure : new Error(String(failure));
	}
}

/** The window's only road to Markdown files outside any vault, addressed by absolute path. */
export function create_external_notes_port() {
	return {
		async choose_open_path(): Promise<string | null> {
			const chosen = await open_dialog({ directory: false, multiple: false, filters: [MARKDOWN_FILTER] });
			return typeof chosen === 'string' ? chosen : null;
		},
		async choose_save_path(default_path: string): Promise<string | null> {
			const chosen = await save_dialog({ title: 'Save File', default_path, filters: [MARKDOWN_FILTER] });
			return typeof chosen === 'string' ? chosen : null;
		},
		read_note: (path: string) => call<NoteDoc>('read_external_note', { path }),
		read_note_meta: (path: string) => call<NoteMeta>('read_external_note_meta', { path }),
		/**
		 * Without an expected time (nothing or null) the back end writes without its check. The
		 * answer is the file's new modification time, or null when the file was written but its time
		 * could not be read back.
		 */
		write_note: (path: string, markdown: string, expected_mtime_ms?: number | null) =>
			call<number | null>('write_external_note', {
				args: { path, markdown, expected_mtime_ms: expected_mtime_ms ?? null }
			}),
		create_note: (path: string, markdown: string, overwrite: boolean) =>
			call<NoteMeta>('create_external_note', { args: { path, markdown, overwrite } }),
		write_image_asset: ({ note_path, image, custom_filename }: ExternalImageRequest) =>
			invoke_command_raw<string>('write_external_image_asset', image.bytes, {
				note_path,
				mime_type: image.mime_type,
				file_name: image.file_name ?? null,
				custom_filename: custom_filename ?? null
			})
	};
}

export type ExternalNotesPort = ReturnType<typeof create_external_notes_port>;
