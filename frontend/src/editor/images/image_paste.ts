import { Plugin, PluginKey } from '@milkdown/prose/state';
import { $prose } from '@milkdown/utils';
import type { PastedImage } from '../editor_types';

export const image_paste_key = new PluginKey('image-paste');

/** The first clipboard item that is an image file, or null. */
export function pasted_image_file(data: DataTransfer | null): File | null {
	if (data === null) return null;
	for (const item of Array.from(data.items)) {
		if (item.kind !== 'file' || !item.type.toLowerCase().startsWith('image/')) continue;
		const file = item.getAsFile();
		if (file !== null) return file;
	}
	return null;
}

/**
 * Hands a pasted image file to the host once its bytes are read; the paste is declined inside
 * code blocks and in a read-only editor. A failed read is dropped.
 */
export function image_paste_plugin(on_image: (image: PastedImage) => void) {
	return $prose(
		() =>
			new Plugin({
				key: image_paste_key,
				props: {
					handlePaste: (view, event) => {
						if (!view.editable || view.state.selection.$from.parent.type.spec.code) return false;
						const file = pasted_image_file(event.clipboardData);
						if (file === null) return false;
						event.preventDefault();
						file.arrayBuffer().then(
							(buffer) =>
								on_image({
									bytes: new Uint8Array(buffer),
									mime_type: file.type === '' ? 'application/octet-stream' : file.type,
									file_name: file.name === '' ? null : file.name
								}),
							() => undefined
						);
						return true;
					}
				}
			})
	);
}
