// Pasting an image into a note: the dialog that asks for a file name, storing the image with the
// vault's attachment settings and inserting its link at the cursor.
import { toast } from 'svelte-sonner';
import { last_segment } from '$shared/paths';
import type { ActionRegistry } from '../core/action_registry';
import { ACTION_IDS } from '../core/action_ids';
import { closed_image_paste_dialog, type ImagePasteDialog, type PastedImage } from '../core/ui_dialogs';
import type { EditorStore } from '../editor/editor_store.svelte';
import type { VaultSettings } from '../settings/settings_schema';
import { relative_asset_link } from '../assets/image_sources';
import type { NoteService, NoteServiceVault, PastedImageOptions } from './note_service';

export const SAME_FOLDER_LABEL = '(same folder as document)';
const IMAGE_PASTE_FAILED = 'Could not paste the image';
const DEFAULT_ATTACHMENT_FOLDER = '.assets';

export interface ImagePasteActionsInput {
	registry: ActionRegistry;
	ui: { image_paste_dialog: ImagePasteDialog };
	vault_store: { readonly vault: NoteServiceVault | null };
	editor_store: EditorStore;
	settings: { readonly vault: Pick<VaultSettings, 'attachment_folder' | 'store_attachments_with_note'> };
	note_service: Pick<NoteService, 'save_pasted_image' | 'reset_asset_write_operation'>;
	editor_service: { insert_text(markdown: string): void };
}

interface ImageArgument {
	note_id: string;
	note_path: string;
	image: PastedImage;
}

function image_argument(value: unknown): ImageArgument | null {
	if (typeof value !== 'object' || value === null) return null;
	const { note_id, note_path, image } = value as Partial<ImageArgument>;
	if (typeof note_id !== 'string' || typeof note_path !== 'string') return null;
	if (typeof image !== 'object' || image === null) return null;
	return { note_id, note_path, image };
}

/** The pasted file's own name without its folder and extension, or "image". */
export function image_alt_text(file_name: string | null): string {
	if (file_name === null) return 'image';
	const base = last_segment(file_name);
	const dot = base.lastIndexOf('.');
	const stem = (dot > 0 ? base.slice(0, dot) : base).trim();
	return stem === '' ? 'image' : stem;
}

// Brackets would end the alt text early.
function escaped_alt(alt: string): string {
	return alt.replace(/[\\[\]]/g, (character) => `\\${character}`);
}

export function register_image_paste_actions(input: ImagePasteActionsInput): void {
	const { registry, ui, vault_store, editor_store, settings, note_service, editor_service } = input;
	const has_root = () => vault_store.vault !== null;
	const is_open_note = (note_id: string) => editor_store.open_note?.meta.id === note_id;

	const attachment_options = (): PastedImageOptions => {
		const { store_attachments_with_note, attachment_folder } = settings.vault;
		if (store_attachments_with_note) return { store_with_note: true };
		return { attachment_folder: attachment_folder === '' ? DEFAULT_ATTACHMENT_FOLDER : attachment_folder };
	};

	/** Stores the image and, when its note is still open, inserts the link at the cursor. */
	const store_and_insert = async (target: ImageArgument, custom_filename: string | null) => {
		const options = attachment_options();
		if (custom_filename !== null) options.custom_filename = custom_filename;
		const result = await note_service.save_pasted_image(target.note_path, target.image, options);
		if (result.status === 'saved' && is_open_note(target.note_id)) {
			const link = relative_asset_link(target.note_path, result.asset_path);
			editor_service.insert_text(`![${escaped_alt(image_alt_text(target.image.file_name))}](${link})`);
		}
		return result;
	};

	registry.register({
		id: ACTION_IDS.note_insert_pasted_image,
		label: 'Insert Pasted Image',
		when: has_root,
		execute: async (value) => {
			const target = image_argument(value);
			if (target !== null) await store_and_insert(target, null);
		}
	});

	registry.register({
		id: ACTION_IDS.note_request_image_paste,
		label: 'Request Image Paste',
		when: has_root,
		execute: (value) => {
			const target = image_argument(value);
			if (target === null || !is_open_note(target.note_id)) return;
			const { store_attachments_with_note, attachment_folder } = settings.vault;
			ui.image_paste_dialog = {
				open: true,
				note_id: target.note_id,
				note_path: target.note_path,
				image: target.image,
				filename: '',
				estimated_size_bytes: target.image.bytes.byteLength,
				target_folder: store_attachments_with_note
					? SAME_FOLDER_LABEL
					: attachment_folder === ''
						? DEFAULT_ATTACHMENT_FOLDER
						: attachment_folder
			};
			note_service.reset_asset_write_operation();
		}
	});

	registry.register({
		id: ACTION_IDS.note_update_image_paste_filename,
		label: 'Update Image Paste Filename',
		execute: (value) => {
			if (typeof value === 'string') ui.image_paste_dialog = { ...ui.image_paste_dialog, filename: value };
		}
	});

	registry.register({
		id: ACTION_IDS.note_confirm_image_paste,
		label: 'Confirm Image Paste',
		execute: async () => {
			const dialog = ui.image_paste_dialog;
			if (!dialog.open || dialog.note_id === null || dialog.note_path === null || dialog.image === null) return;
			if (!is_open_note(dialog.note_id)) return;
			const typed = dialog.filename.trim();
			const result = await store_and_insert(
				{ note_id: dialog.note_id, note_path: dialog.note_path, image: dialog.image },
				typed === '' ? null : typed
			);
			// A failed save stays in the dialog on its error, with Retry.
			if (result.status !== 'failed' && ui.image_paste_dialog === dialog) {
				ui.image_paste_dialog = closed_image_paste_dialog();
			}
		}
	});

	registry.register({
		id: ACTION_IDS.note_cancel_image_paste,
		label: 'Cancel Image Paste',
		execute: () => {
			ui.image_paste_dialog = closed_image_paste_dialog();
			note_service.reset_asset_write_operation();
		}
	});

	registry.register({
		id: ACTION_IDS.note_report_image_paste_failure,
		label: 'Report Image Paste Failure',
		execute: (value) => {
			if (typeof value === 'string') toast.error(`${IMAGE_PASTE_FAILED}: ${value}`);
		}
	});
}
