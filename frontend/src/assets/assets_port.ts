import { invoke_command, invoke_command_raw } from '$shared/ipc';
import type { PastedImage } from '../core/ui_dialogs';
import { encode_segments } from './image_sources';

/** What the note service asks to store: a typed name only when one was given, and either the
 * note's own folder or an attachment folder, never both. */
export interface ImageWriteRequest {
	note_path: string;
	image: PastedImage;
	custom_filename?: string;
	attachment_folder?: string;
	store_with_note?: boolean;
}

export function resolve_asset_url(vault_id: string, path: string): string {
	return `fennowick-asset://vault/${vault_id}/${encode_segments(path)}`;
}

/** Every "." and ".." segment travels inside the folder part, where the scheme resolves it. */
export function resolve_folder_asset_url(folder: string, path: string): string {
	const segments = path.split('/');
	let last_dot = -1;
	segments.forEach((segment, index) => {
		if (segment === '.' || segment === '..') last_dot = index;
	});
	const base = last_dot < 0 ? folder : `${folder}/${segments.slice(0, last_dot + 1).join('/')}`;
	const rest = segments.slice(last_dot + 1).join('/');
	return `fennowick-asset://folder/${encodeURIComponent(base)}/${encode_segments(rest)}`;
}

/** The window's road to stored images and their addresses. */
export function create_assets_port() {
	return {
		resolve_asset_url,
		resolve_folder_asset_url,
		/** The size in bytes of the file an asset address names, found as the page's load finds it. */
		read_asset_size: (url: string) => invoke_command<number>('read_asset_size', { url }),
		/** The stored file's vault-relative path; a refusal rejects with the wrapper's error. */
		write_image_asset(vault_id: string, request: ImageWriteRequest): Promise<string> {
			const args: Record<string, unknown> = {
				vault_id,
				note_path: request.note_path,
				mime_type: request.image.mime_type,
				file_name: request.image.file_name
			};
			if (request.custom_filename !== undefined) args.custom_filename = request.custom_filename;
			if (request.attachment_folder !== undefined) args.attachment_folder = request.attachment_folder;
			if (request.store_with_note !== undefined) args.store_with_note = request.store_with_note;
			return invoke_command_raw<string>('write_image_asset', request.image.bytes, args);
		}
	};
}

export type AssetsPort = ReturnType<typeof create_assets_port>;
