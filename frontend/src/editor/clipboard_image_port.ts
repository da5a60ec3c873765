import { read_clipboard_image } from '$shared/shell';
import type { ClipboardImagePort } from './editor_types';

function decode_base64(data: string): Uint8Array {
	const text = atob(data);
	const bytes = new Uint8Array(text.length);
	for (let index = 0; index < text.length; index += 1) bytes[index] = text.charCodeAt(index);
	return bytes;
}

/** The system clipboard's image through the shell; it has no file name. */
export function create_clipboard_image_port(): ClipboardImagePort {
	return {
		read_image: async () => {
			const image = await read_clipboard_image();
			if (image === null || image.data === '') return null;
			return { bytes: decode_base64(image.data), mime_type: image.mime_type, file_name: null };
		}
	};
}
