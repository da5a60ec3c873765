import { Fragment, Slice, type Node } from '@milkdown/prose/model';
import { Plugin, PluginKey } from '@milkdown/prose/state';
import type { EditorView } from '@milkdown/prose/view';
import { $prose } from '@milkdown/utils';
import { create_logger } from '$shared/logger';
import { strip_invoke_prefix } from '$shared/errors';
import type { ClipboardImagePort, PastedImage } from '../editor_types';

const log = create_logger('image_paste');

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

function is_blob_image(node: Node): boolean {
	const source: unknown = node.attrs.src;
	return typeof source === 'string' && /^blob:/i.test(source.trim());
}

function without_blob_images(content: Fragment): { content: Fragment; dropped: boolean } {
	let dropped = false;
	const children: Node[] = [];
	content.forEach((child) => {
		if (is_blob_image(child)) {
			dropped = true;
			return;
		}
		if (child.isLeaf || child.childCount === 0) return void children.push(child);
		const inner = without_blob_images(child.content);
		dropped ||= inner.dropped;
		children.push(inner.dropped ? child.copy(inner.content) : child);
	});
	return { content: dropped ? Fragment.from(children) : content, dropped };
}

/**
 * The pasted content without images whose source is a `blob:` address: the page made that
 * address for the paste, and it names nothing once the page is gone.
 */
export function drop_blob_images(slice: Slice): { slice: Slice; dropped: boolean } {
	const { content, dropped } = without_blob_images(slice.content);
	if (!dropped) return { slice, dropped };
	let text = false;
	content.descendants((node) => {
		text ||= node.isText && node.text !== '';
		return !text;
	});
	return { slice: text ? new Slice(content, slice.openStart, slice.openEnd) : Slice.empty, dropped };
}

export interface ImagePasteOptions {
	on_image: (image: PastedImage) => void;
	/** Reads the system clipboard's image when the paste does not carry it as a file. */
	clipboard_image?: ClipboardImagePort;
	/** Told why the clipboard image could not be read, in words for the user. */
	on_failure?: (error: string) => void;
}

function hand_over(file: File, on_image: (image: PastedImage) => void): void {
	file.arrayBuffer().then(
		(buffer) =>
			on_image({
				bytes: new Uint8Array(buffer),
				mime_type: file.type === '' ? 'application/octet-stream' : file.type,
				file_name: file.name === '' ? null : file.name
			}),
		() => undefined
	);
}

function hand_over_clipboard_image(
	port: ClipboardImagePort,
	on_image: (image: PastedImage) => void,
	on_failure: ((error: string) => void) | undefined
): void {
	port.read_image().then(
		(image) => {
			if (image !== null) on_image(image);
		},
		(failure: unknown) => {
			log.warn('Could not read the clipboard image', { error: failure });
			on_failure?.(strip_invoke_prefix(failure));
		}
	);
}

function paste_rest(view: EditorView, slice: Slice): void {
	if (slice.size === 0) return;
	view.dispatch(
		view.state.tr.replaceSelection(slice).scrollIntoView().setMeta('paste', true).setMeta('uiEvent', 'paste')
	);
}

/**
 * Hands a pasted image to the host once its bytes are read: a file the paste carries, else the
 * system clipboard's image when the paste carries nothing at all or only images the page made
 * up `blob:` addresses for. The paste is declined inside code blocks and in a read-only editor;
 * a failed read of the clipboard is reported, a failed read of a file dropped.
 */
export function image_paste_plugin({ on_image, clipboard_image, on_failure }: ImagePasteOptions) {
	return $prose(() => {
		// Set while the content of the paste being handled lost images with `blob:` sources.
		let dropped_blob_images = false;
		return new Plugin({
			key: image_paste_key,
			props: {
				transformPasted: (slice) => {
					const cleaned = drop_blob_images(slice);
					dropped_blob_images = cleaned.dropped;
					return cleaned.slice;
				},
				handleDrop: () => {
					dropped_blob_images = false;
					return false;
				},
				handlePaste: (view, event, slice) => {
					const dropped = dropped_blob_images;
					dropped_blob_images = false;
					if (!view.editable || view.state.selection.$from.parent.type.spec.code) return false;
					const file = pasted_image_file(event.clipboardData);
					if (file !== null) {
						event.preventDefault();
						hand_over(file, on_image);
						return true;
					}
					const data = event.clipboardData;
					const carries_nothing = data !== null && data.types.length === 0 && slice.size === 0;
					if (clipboard_image === undefined || !(dropped || carries_nothing)) return false;
					event.preventDefault();
					paste_rest(view, slice);
					hand_over_clipboard_image(clipboard_image, on_image, on_failure);
					return true;
				}
			}
		});
	});
}
