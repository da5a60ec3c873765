import { invoke } from './core';

/** The image on the system clipboard in the type it offers, its bytes in Base64. */
export interface ClipboardImage {
	mime_type: string;
	data: string;
}

/** Null when the system clipboard holds no image. */
export function read_clipboard_image(): Promise<ClipboardImage | null> {
	return invoke('plugin:clipboard|read_image', {});
}
