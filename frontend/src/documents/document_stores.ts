// Where each kind of document lives: a note of the open vault (by vault-relative path), a single
// file outside any vault (by absolute path), or a draft, which has no file until it is saved as
// one. The note service picks the store once for a path and asks it; no caller tells the kinds
// apart by the path's form.
import { error_text, is_not_found } from '$shared/errors';
import { create_logger } from '$shared/logger';
import { note_parent_path, relative_to_root, type DocumentKind } from '$shared/paths';
import type { AssetsPort, ImageWriteRequest } from '../assets/assets_port';
import type { NoteMeta, NoteMetaLookup } from '../core/note_records';
import type { PastedImage } from '../core/ui_dialogs';
import type { NotesPort } from '../notes/notes_port';
import type { NoteDoc } from '../notes/notes_types';
import type { ExternalNotesPort } from './external_notes_port';

/** A typed name only when one was given; the note's own folder or an attachment folder. */
export interface PastedImageOptions {
	custom_filename?: string;
	store_with_note?: boolean;
	attachment_folder?: string;
}

/** Writes a pasted image for a document; the answer is the path its link names. */
export type ImageWriter = (note_path: string, image: PastedImage, options: PastedImageOptions) => Promise<string>;

/** One kind of document, as the note service reads and writes it. */
export interface DocumentStore {
	readonly kind: DocumentKind;
	/** The text and record of the document; `create_if_missing` makes an empty note of a missing one. */
	read(path: string, create_if_missing: boolean): Promise<NoteDoc>;
	/** The document's record; rejects as not found for a document with no file. */
	read_meta(path: string): Promise<NoteMeta>;
	/** Each path's record in order, as found, missing or not readable. */
	read_metas(paths: readonly string[]): Promise<NoteMetaLookup[]>;
	/**
	 * Writes the text, refused when the file's time is not the expected one (null: no check);
	 * the file's new modification time.
	 */
	write(path: string, markdown: string, expected: number | null): Promise<number>;
	/** A new file with the text; an existing one is replaced only when `may_replace`. */
	create(path: string, markdown: string, may_replace: boolean): Promise<NoteMeta>;
	/** A document read or made: the vault's notes list it, the other kinds are not listed. */
	remember(meta: NoteMeta): void;
	/** The folder the file tree selects for the document; null for a document outside the tree. */
	folder_of(path: string): string | null;
	/** Undefined where this window cannot store images for the kind. */
	readonly write_image: ImageWriter | undefined;
	/** What the log says when storing an image fails. */
	readonly image_failure: string;
}

const lookup_failure = (error: unknown): NoteMetaLookup =>
	is_not_found(error) ? { status: 'missing' } : { status: 'failed', error };

const log = create_logger('note_service');

export interface VaultDocumentsInput {
	vault: { readonly id: string; readonly path: string };
	notes_port: Pick<NotesPort, 'read_note' | 'read_note_meta' | 'read_notes_meta' | 'write_note' | 'create_note'>;
	assets_port?: Pick<AssetsPort, 'write_image_asset'>;
	notes_store: { add_note(meta: NoteMeta): void };
	/** Announces a write of the program's own, so the watcher does not take it for an outside change. */
	on_file_written: (path: string) => void;
}

export function is_exists_failure(failure: unknown): boolean {
	const text = error_text(failure).toLowerCase();
	return text.includes('note already exists') || text.includes('already exists');
}

/** The notes of the open vault, by vault-relative path. */
export function vault_documents(input: VaultDocumentsInput): DocumentStore & {
	/** The vault-relative path of an absolute one inside the vault, else null. */
	path_within(absolute: string): string | null;
} {
	const { vault, notes_port, notes_store, on_file_written } = input;
	const write_vault_image = input.assets_port?.write_image_asset;
	const store: DocumentStore & { path_within(absolute: string): string | null } = {
		kind: 'vault',
		async read(path, create_if_missing) {
			try {
				return await notes_port.read_note(vault.id, path);
			} catch (failure) {
				if (!create_if_missing || !is_not_found(failure)) throw failure;
			}
			try {
				const meta = await notes_port.create_note(vault.id, path, '');
				return { meta, markdown: '' };
			} catch (failure) {
				// Another window created it first.
				if (error_text(failure).includes('note already exists')) return notes_port.read_note(vault.id, path);
				throw failure;
			}
		},
		read_meta: (path) => notes_port.read_note_meta(vault.id, path),
		async read_metas(paths) {
			if (paths.length === 0) return [];
			try {
				const readings = await notes_port.read_notes_meta(vault.id, paths);
				return paths.map((path, index): NoteMetaLookup => {
					const reading = readings[index];
					if (reading === undefined) return { status: 'failed', error: `no metadata answered for ${path}` };
					return 'meta' in reading ? { status: 'found', meta: reading.meta } : lookup_failure(reading.error);
				});
			} catch (failure) {
				return paths.map(() => lookup_failure(failure));
			}
		},
		write: (path, markdown, expected) => notes_port.write_note(vault.id, path, markdown, expected),
		async create(path, markdown, may_replace) {
			on_file_written(path);
			try {
				const meta = await notes_port.create_note(vault.id, path, markdown);
				notes_store.add_note(meta);
				return meta;
			} catch (failure) {
				if (!may_replace || !is_exists_failure(failure)) throw failure;
			}
			on_file_written(path);
			await notes_port.write_note(vault.id, path, markdown, null);
			const { meta } = await notes_port.read_note(vault.id, path);
			notes_store.add_note(meta);
			return meta;
		},
		remember: (meta) => notes_store.add_note(meta),
		folder_of: (path) => note_parent_path(path),
		write_image:
			write_vault_image === undefined
				? undefined
				: (note_path, image, options) => {
						const request: ImageWriteRequest = { note_path, image };
						if (options.custom_filename !== undefined) request.custom_filename = options.custom_filename;
						if (options.store_with_note) request.store_with_note = true;
						else if (options.attachment_folder !== undefined) request.attachment_folder = options.attachment_folder;
						return write_vault_image(vault.id, request);
					},
		image_failure: 'Write image asset failed',
		path_within: (absolute) => relative_to_root(vault.path, absolute)
	};
	return store;
}

export interface FileDocumentsInput {
	port: Omit<ExternalNotesPort, 'write_image_asset'> & Partial<Pick<ExternalNotesPort, 'write_image_asset'>>;
	on_file_written: (path: string) => void;
}

/** Single files outside any vault, by absolute path; they are in no vault's list or tree. */
export function file_documents({ port, on_file_written }: FileDocumentsInput): DocumentStore {
	const write_file_image = port.write_image_asset;
	const read_meta = (path: string): Promise<NoteMetaLookup> =>
		port.read_note_meta(path).then(
			(meta): NoteMetaLookup => ({ status: 'found', meta }),
			(failure: unknown) => lookup_failure(failure)
		);
	return {
		kind: 'file',
		read: (path) => port.read_note(path),
		read_meta: (path) => port.read_note_meta(path),
		read_metas: (paths) => Promise.all(paths.map(read_meta)),
		/**
		 * A file written whose time could not be read back is saved all the same; its time is asked
		 * once more, and without one the next write of it goes without the time check.
		 */
		async write(path, markdown, expected) {
			const written = await port.write_note(path, markdown, expected);
			if (written !== null) return written;
			try {
				return (await port.read_note_meta(path)).mtime_ms;
			} catch (failure) {
				log.warn('The saved file’s modification time cannot be read', { path, error: error_text(failure) });
				return 0;
			}
		},
		create(path, markdown, may_replace) {
			on_file_written(path);
			return port.create_note(path, markdown, may_replace);
		},
		remember: () => {},
		folder_of: () => null,
		write_image:
			write_file_image === undefined
				? undefined
				: (note_path, image, options) =>
						write_file_image({
							note_path,
							image,
							...(options.custom_filename === undefined ? {} : { custom_filename: options.custom_filename })
						}),
		image_failure: 'Write external image asset failed'
	};
}

function no_file(): Promise<never> {
	const failure = new Error('a draft has no file yet');
	failure.name = 'NotFoundError';
	return Promise.reject(failure);
}

/**
 * Untitled documents: their text lives in the editor and the tabs until saved as a file. Their
 * images go to the open vault, whose root their links start from.
 */
export function draft_documents(vault: DocumentStore | null): DocumentStore {
	return {
		kind: 'draft',
		read: no_file,
		read_meta: no_file,
		read_metas: async (paths) => paths.map((): NoteMetaLookup => ({ status: 'missing' })),
		write: no_file,
		create: no_file,
		remember: () => {},
		folder_of: (path) => (vault === null ? null : vault.folder_of(path)),
		write_image: vault?.write_image,
		image_failure: vault?.image_failure ?? 'Write image asset failed'
	};
}
