import { error_text, is_not_found, strip_invoke_prefix } from '$shared/errors';
import { keyed_write_queue } from '$shared/keyed_write_queue';
import { create_logger } from '$shared/logger';
import { document_kind, draft_path, ensure_md_extension, is_absolute_path, trim_trailing_slashes } from '$shared/paths';
import type { NoteMeta, NoteMetaLookup } from '../core/note_records';
import type { OpStore } from '../core/op_store.svelte';
import { NOTE_OPEN_OP_PREFIX } from '../editor/editor_service';
import type { EditorStore } from '../editor/editor_store.svelte';
import type { MarkdownFlush, OpenNote } from '../editor/editor_types';
import type { NotesPort } from '../notes/notes_port';
import type { NoteDoc } from '../notes/notes_types';
import { default_save_path, ensure_markdown_extension, save_path_context } from './document_naming';
import {
	draft_documents,
	file_documents,
	is_exists_failure,
	vault_documents,
	type DocumentStore,
	type PastedImageOptions
} from './document_stores';
import type { ExternalNotesPort } from './external_notes_port';
import type { AssetsPort } from '../assets/assets_port';
import { moved_draft_image_source } from '../assets/image_sources';
import type { PastedImage } from '../core/ui_dialogs';

export type { PastedImageOptions } from './document_stores';

export const NOTE_SAVE_OP = 'note.save';
export const NOTE_DELETE_OP = 'note.delete';
export const NOTE_RENAME_OP = 'note.rename';
export const ASSET_WRITE_OP = 'asset.write';
export const NO_VAULT_ERROR = 'no vault is open';
export const OPEN_DOCUMENT_OVERWRITE_ERROR = 'cannot overwrite document that is currently open';
export const RELATIVE_TARGET_ERROR = 'save target must be an absolute path';
const OWN_WRITE_HISTORY = 32;

export type OpenResult =
	| { status: 'opened'; selected_folder_path: string | null }
	| { status: 'skipped' }
	| { status: 'not_found' }
	| { status: 'failed'; error: string };
export type SaveResult =
	| { status: 'saved'; saved_path: string; saved_mtime_ms: number }
	| { status: 'skipped' }
	| { status: 'conflict' }
	| { status: 'failed'; error: string };
export type DeleteResult = { status: 'deleted' } | { status: 'skipped' } | { status: 'failed'; error: string };
export type RenameResult =
	{ status: 'renamed' } | { status: 'conflict' } | { status: 'skipped' } | { status: 'failed'; error: string };

export type PastedImageResult =
	{ status: 'saved'; asset_path: string } | { status: 'skipped' } | { status: 'failed'; error: string };

export interface OpenOptions {
	cleanup_if_missing?: boolean;
	force_reload?: boolean;
}

export interface NoteServiceVault {
	readonly id: string;
	readonly path: string;
	readonly is_scratch?: boolean;
}

/** What the service changes of the notes store. */
export interface NoteServiceNotes {
	add_note(meta: NoteMeta): void;
	remove_note(id: string): void;
	rename_note(old_path: string, new_path: string): void;
	has_note(path: string): boolean;
}

export interface NoteServiceInput {
	notes_port: Pick<
		NotesPort,
		| 'read_note'
		| 'read_note_meta'
		| 'read_notes_meta'
		| 'write_note'
		| 'create_note'
		| 'rename_note'
		| 'delete_note'
		| 'resolve_wiki_link'
	>;
	external_notes_port: Omit<ExternalNotesPort, 'write_image_asset'> &
		Partial<Pick<ExternalNotesPort, 'write_image_asset'>>;
	assets_port?: Pick<AssetsPort, 'write_image_asset'>;
	vault_store: { readonly vault: NoteServiceVault | null };
	notes_store: NoteServiceNotes;
	editor_store: EditorStore;
	op_store: OpStore;
	editor_service: {
		flush(): MarkdownFlush | null;
		/** Writes a large note's edits ahead in short slices first; null when a flush now is quick. */
		settle?(): Promise<void> | null;
		mark_clean(note_path: string, revision?: number): void;
		rename_buffer(old_path: string, new_path: string): void;
		/** Gives a pane's images new sources and flushes it; null when none changed. */
		rewrite_image_sources?(note_path: string, rewrite: (source: string) => string | null): MarkdownFlush | null;
	};
	now_ms: () => number;
	/** Announces a write of the program's own, so the watcher does not take it for an outside change. */
	on_file_written: (path: string) => void;
	/** Whether the path's disk copy changed under unsaved edits; such a note waits for the user's choice. */
	has_conflict?: (path: string) => boolean;
}

const log = create_logger('note_service');

export function is_conflict_refusal(failure: unknown): boolean {
	return strip_invoke_prefix(failure).startsWith('conflict:mtime_mismatch');
}

function open_note_of(doc: NoteDoc, buffer_id = doc.meta.id): OpenNote {
	return { meta: { ...doc.meta }, markdown: doc.markdown, buffer_id, is_dirty: false };
}

/** Reads, saves, renames and deletes the window's documents; the editor store holds the open one. */
export class NoteService {
	readonly #in: NoteServiceInput;
	readonly #enqueue_write = keyed_write_queue();
	#open_request: { controller: AbortController; op_key: string } | null = null;
	#read_ahead: { vault_id: string; path: string; reading: Promise<NoteDoc> } | null = null;
	#active_save_count = 0;
	#pending_save_error: string | null = null;
	// Per note, the times its file had around our own writes and the time the last one gave. A
	// note captured before one of our writes still holds an older of these times; its save must
	// not count our write as an outside change.
	readonly #own_writes = new Map<string, { times: number[]; last: number }>();

	readonly #files: DocumentStore;
	readonly #unplaced_drafts = draft_documents(null);
	// The open vault's notes and drafts, made again when another vault opens.
	#vault_stores_made: {
		vault: { readonly id: string; readonly path: string };
		notes: ReturnType<typeof vault_documents>;
		drafts: DocumentStore;
	} | null = null;

	constructor(input: NoteServiceInput) {
		this.#in = input;
		this.#files = file_documents({ port: input.external_notes_port, on_file_written: input.on_file_written });
	}

	get #vault(): NoteServiceVault | null {
		return this.#in.vault_store.vault;
	}

	/** The open vault's notes and drafts; null without a vault. */
	get #vault_stores(): { notes: ReturnType<typeof vault_documents>; drafts: DocumentStore } | null {
		const vault = this.#vault;
		if (vault === null) return null;
		const made = this.#vault_stores_made;
		if (made === null || made.vault.id !== vault.id || made.vault.path !== vault.path) {
			const { notes_port, assets_port, notes_store, on_file_written } = this.#in;
			const place = { id: vault.id, path: vault.path };
			const notes = vault_documents({ vault: place, notes_port, assets_port, notes_store, on_file_written });
			this.#vault_stores_made = { vault: place, notes, drafts: draft_documents(notes) };
		}
		return this.#vault_stores_made;
	}

	/** Where the document at the path lives; null for a vault note while no vault is open. */
	#documents(path: string): DocumentStore | null {
		switch (document_kind(path)) {
			case 'draft':
				return this.#vault_stores?.drafts ?? this.#unplaced_drafts;
			case 'file':
				return this.#files;
			case 'vault':
				return this.#vault_stores?.notes ?? null;
		}
	}

	async open_note(path: string, create_if_missing = false, options: OpenOptions = {}): Promise<OpenResult> {
		const documents = this.#documents(path);
		const vault = this.#vault;
		// Taken (or dropped) by whatever open comes first, so it can never be a stale copy later.
		const ahead =
			vault === null || documents?.kind !== 'vault'
				? this.#take_read_ahead('', '')
				: this.#take_read_ahead(vault.id, path);
		if (documents === null) return { status: 'skipped' };
		const { op_store, editor_store, now_ms } = this.#in;
		if (this.#open_request !== null) {
			this.#open_request.controller.abort();
			op_store.reset(this.#open_request.op_key);
			this.#open_request = null;
		}
		const request = { controller: new AbortController(), op_key: `${NOTE_OPEN_OP_PREFIX}${path}` };
		this.#open_request = request;
		op_store.start(request.op_key, now_ms());
		const finish = () => {
			if (this.#open_request === request) this.#open_request = null;
		};
		const aborted = () => request.controller.signal.aborted;
		try {
			if (!options.force_reload && editor_store.open_note?.meta.id === path) {
				finish();
				op_store.succeed(request.op_key);
				return { status: 'opened', selected_folder_path: documents.folder_of(path) };
			}
			const doc = (await this.#early_reading(ahead)) ?? (await documents.read(path, create_if_missing));
			if (aborted()) return { status: 'skipped' };
			finish();
			documents.remember(doc.meta);
			const buffer_id = options.force_reload ? `${doc.meta.id}:reload:${now_ms()}` : doc.meta.id;
			editor_store.set_open_note(open_note_of(doc, buffer_id));
			op_store.succeed(request.op_key);
			return { status: 'opened', selected_folder_path: documents.folder_of(doc.meta.path) };
		} catch (failure) {
			if (aborted()) return { status: 'skipped' };
			finish();
			if (options.cleanup_if_missing && !create_if_missing && is_not_found(failure)) {
				this.#in.notes_store.remove_note(path);
				op_store.succeed(request.op_key);
				return { status: 'not_found' };
			}
			const error = error_text(failure);
			log.error('Open note failed', { error });
			op_store.fail(request.op_key, error);
			return { status: 'failed', error };
		}
	}

	/**
	 * Starts reading a note the window is about to open, while it still sets up its root; the next
	 * open of that note takes the text instead of asking again. Only the one next open takes it.
	 */
	/** `reading` is a read of that note already asked for. */
	read_ahead(
		vault_id: string,
		path: string,
		reading = this.#in.notes_port.read_note(vault_id, path)
	): Promise<OpenNote | null> {
		this.#read_ahead = { vault_id, path, reading };
		// A failed early read only means the open asks again.
		return reading.then((doc) => open_note_of(doc)).catch(() => null);
	}

	#take_read_ahead(vault_id: string, path: string): Promise<NoteDoc> | null {
		const ahead = this.#read_ahead;
		this.#read_ahead = null;
		return ahead !== null && ahead.vault_id === vault_id && ahead.path === path ? ahead.reading : null;
	}

	/** The note read ahead of its open, or null when there is none or it failed. */
	async #early_reading(ahead: Promise<NoteDoc> | null): Promise<NoteDoc | null> {
		if (ahead === null) return null;
		try {
			return await ahead;
		} catch {
			// Read again: the root may not have been claimed yet when it was asked.
			return null;
		}
	}

	open_wiki_link(path: string): Promise<OpenResult> {
		return this.open_note(path, true);
	}

	async resolve_wiki_link(source_path: string, raw_target: string): Promise<string | null> {
		const vault = this.#vault;
		if (vault === null) return null;
		return this.#in.notes_port.resolve_wiki_link(vault.id, source_path, raw_target);
	}

	/** Puts a new, empty draft named after the next free "Untitled-<n>" into the editor. */
	create_new_note(open_titles: readonly string[]): void {
		const now = this.#in.now_ms();
		const title = next_untitled_title(open_titles);
		const path = draft_path(now, title);
		this.#in.editor_store.set_open_note({
			meta: { id: path, path, name: title, title, mtime_ms: now, size_bytes: 0 },
			markdown: '',
			buffer_id: `untitled:${now}:${title}`,
			is_dirty: false
		});
	}

	async get_note_meta(path: string): Promise<NoteMeta | null> {
		const documents = this.#documents(path);
		if (documents === null) return null;
		try {
			return await documents.read_meta(path);
		} catch (failure) {
			if (is_not_found(failure)) return null;
			throw failure;
		}
	}

	/** `get_note_meta` of each path, in order; each store's are asked at once (the vault's in one command). */
	async get_notes_meta(paths: readonly string[]): Promise<NoteMetaLookup[]> {
		const groups = new Map<DocumentStore | null, { paths: string[]; places: number[] }>();
		paths.forEach((path, index) => {
			const documents = this.#documents(path);
			const group = groups.get(documents) ?? { paths: [], places: [] };
			group.paths.push(path);
			group.places.push(index);
			groups.set(documents, group);
		});
		const found: NoteMetaLookup[] = paths.map(() => ({ status: 'missing' }));
		await Promise.all(
			[...groups].map(async ([documents, group]) => {
				if (documents === null) return;
				const lookups = await documents.read_metas(group.paths);
				group.places.forEach((place, index) => (found[place] = lookups[index]));
			})
		);
		return found;
	}

	/** Flushes the editor into the store; the revision names the document the text was made from. */
	#flush_open_note(): { note: OpenNote; revision: number | null } | null {
		const { editor_store, editor_service } = this.#in;
		const open = editor_store.open_note;
		if (open === null) return null;
		const flushed = editor_service.flush();
		let revision: number | null = null;
		if (flushed !== null && flushed.note_id === open.meta.id) {
			editor_store.set_markdown(open.meta.id, flushed.markdown);
			revision = flushed.revision;
		}
		const note = editor_store.open_note;
		return note === null ? null : { note, revision };
	}

	/**
	 * Saves the open note (flushed first), or a note given as it stands (a tab the user left).
	 * Every write is guarded by the modification time the note was read or last saved with.
	 */
	async save_note(note?: OpenNote): Promise<SaveResult> {
		const saves_open = (open: OpenNote | null) =>
			note === undefined || (open !== null && note.meta.id === open.meta.id);
		// A large note's edits are written in slices first: its flush then does not hold the page.
		if (saves_open(this.#in.editor_store.open_note)) {
			const settling = this.#in.editor_service.settle?.() ?? null;
			if (settling !== null) await settling;
		}
		const open = this.#in.editor_store.open_note;
		let target: OpenNote | null;
		let revision: number | null = null;
		if (note === undefined || (open !== null && note.meta.id === open.meta.id)) {
			const flushed = this.#flush_open_note();
			target = flushed?.note ?? null;
			revision = flushed?.revision ?? null;
		} else {
			target = note;
		}
		if (target === null) return { status: 'skipped' };
		const path = target.meta.id;
		const documents = this.#documents(path);
		// A draft has no file yet: only Save As writes one.
		if (documents?.kind === 'draft') return { status: 'skipped' };
		if (documents === null) return this.#refuse_save(NO_VAULT_ERROR);
		if (this.#in.has_conflict?.(path)) return { status: 'conflict' };
		this.#begin_save_operation();
		const captured = target;
		try {
			const mtime = await this.#enqueue_write(`note.save:${path}`, async () => {
				// A conflict marked while this save waited its turn holds it back as well.
				if (this.#in.has_conflict?.(path)) return null;
				const expected = this.#expected_mtime(path, captured);
				this.#in.on_file_written(path);
				const written = await documents.write(path, captured.markdown, expected);
				this.#note_own_write(path, expected, written);
				this.#mark_saved(captured, revision, written);
				return written;
			});
			this.#finish_save_operation(null);
			if (mtime === null) return { status: 'conflict' };
			return { status: 'saved', saved_path: path, saved_mtime_ms: mtime };
		} catch (failure) {
			if (is_conflict_refusal(failure)) {
				this.#finish_save_operation(null);
				return { status: 'conflict' };
			}
			const error = error_text(failure);
			log.error('Save note failed', { error });
			this.#finish_save_operation(error);
			return { status: 'failed', error };
		}
	}

	#refuse_save(error: string): SaveResult {
		log.error('Save note failed', { error });
		this.#begin_save_operation();
		this.#finish_save_operation(error);
		return { status: 'failed', error };
	}

	#expected_mtime(path: string, captured: OpenNote): number | null {
		const open = this.#in.editor_store.open_note;
		// The open note's record follows every save, its guard skip included.
		const known = open !== null && open.meta.id === path ? open.meta.mtime_ms : captured.meta.mtime_ms;
		if (!known) return null;
		const own = this.#own_writes.get(path);
		return own !== undefined && own.times.includes(known) ? own.last : known;
	}

	#note_own_write(path: string, expected: number | null, written: number): void {
		const times = this.#own_writes.get(path)?.times ?? [];
		// An unguarded write starts a new history: the times before it were not ours to keep.
		const kept = expected === null ? [] : [...times, expected];
		this.#own_writes.set(path, { times: [...kept.slice(-OWN_WRITE_HISTORY), written], last: written });
	}

	/**
	 * Marks clean only what was written: text that reached the store or the editor after the save
	 * captured the note stays dirty, and the next save writes it.
	 */
	#mark_saved(captured: OpenNote, revision: number | null, mtime: number): void {
		const { editor_store, editor_service } = this.#in;
		const path = captured.meta.id;
		const open = editor_store.open_note;
		if (open === null || open.meta.id !== path) return;
		if (open.markdown === captured.markdown) editor_store.mark_clean(path, mtime);
		else editor_store.update_mtime(path, mtime);
		if (revision !== null) editor_service.mark_clean(path, revision);
	}

	#begin_save_operation(): void {
		if (this.#active_save_count === 0) {
			this.#pending_save_error = null;
			this.#in.op_store.start(NOTE_SAVE_OP, this.#in.now_ms());
		}
		this.#active_save_count += 1;
	}

	#finish_save_operation(error: string | null): void {
		if (error !== null && this.#pending_save_error === null) this.#pending_save_error = error;
		this.#active_save_count = Math.max(0, this.#active_save_count - 1);
		if (this.#active_save_count > 0) return;
		if (this.#pending_save_error !== null) this.#in.op_store.fail(NOTE_SAVE_OP, this.#pending_save_error);
		else this.#in.op_store.succeed(NOTE_SAVE_OP);
	}

	/** Writes the open note to a new file, which then becomes the open note. */
	async save_note_as(chosen_target: string, overwrite: boolean): Promise<SaveResult> {
		const flushed = this.#flush_open_note();
		if (flushed === null) return { status: 'skipped' };
		const target = ensure_markdown_extension(chosen_target);
		if (!is_absolute_path(target)) return { status: 'failed', error: RELATIVE_TARGET_ERROR };
		// Only a path chosen exactly as written was confirmed by the save dialog.
		const may_replace = overwrite && target === chosen_target;
		// A target inside the open vault becomes one of its notes, any other a single file.
		const vault_notes = this.#vault_stores?.notes ?? null;
		const relative = vault_notes?.path_within(target) ?? null;
		const [documents, path] =
			vault_notes !== null && relative !== null ? [vault_notes, relative] : [this.#files, target];
		const moved = this.#move_draft_images(flushed, path);
		const { note, revision } = moved.flushed;
		const previous = note.meta.id;
		this.#begin_save_operation();
		let saved_ok = false;
		try {
			const saved = await this.#enqueue_write(`note.save:${previous}`, async () => {
				const meta = await documents.create(path, note.markdown, may_replace);
				this.#adopt_saved_copy(note, revision, meta);
				return meta;
			});
			saved_ok = true;
			this.#finish_save_operation(null);
			return { status: 'saved', saved_path: saved.path, saved_mtime_ms: saved.mtime_ms };
		} catch (failure) {
			if (is_exists_failure(failure)) {
				this.#finish_save_operation(null);
				return { status: 'conflict' };
			}
			const error = error_text(failure);
			log.error('Save note as failed', { error });
			this.#finish_save_operation(error);
			return { status: 'failed', error };
		} finally {
			if (!saved_ok) moved.undo();
		}
	}

	/**
	 * An untitled note's images resolve from the root; saved at `to` (vault-relative, or absolute
	 * outside the vault), their links must name the same files from there. The open editor takes
	 * the new links before the file is written; `undo` puts the old ones back when the save fails.
	 */
	#move_draft_images(
		flushed: { note: OpenNote; revision: number | null },
		to: string
	): { flushed: { note: OpenNote; revision: number | null }; undo: () => void } {
		const unchanged = { flushed, undo: () => {} };
		const { note } = flushed;
		const rewrite = this.#in.editor_service.rewrite_image_sources?.bind(this.#in.editor_service);
		const vault = this.#vault;
		if (document_kind(note.meta.path) !== 'draft' || rewrite === undefined || vault === null) return unchanged;
		const before = new Map<string, string>();
		const place = { note_path: to, root_path: trim_trailing_slashes(vault.path) };
		const again = rewrite(note.meta.id, (source) => {
			const moved = moved_draft_image_source(source, note.meta.path, place);
			if (moved !== null) before.set(moved, source);
			return moved;
		});
		if (again === null || again.note_id !== note.meta.id) return unchanged;
		const markdown = this.#in.editor_store.open_note?.meta.id === note.meta.id ? again.markdown : note.markdown;
		return {
			flushed: { note: { ...note, markdown }, revision: again.revision },
			undo: () => {
				const back = (source: string) => before.get(source) ?? null;
				rewrite(this.#in.editor_store.open_note?.meta.id ?? note.meta.id, back);
			}
		};
	}

	#adopt_saved_copy(note: OpenNote, revision: number | null, meta: NoteMeta): void {
		const { editor_store, editor_service } = this.#in;
		const previous = note.meta.id;
		if (editor_store.open_note?.meta.id !== previous) return;
		editor_service.rename_buffer(previous, meta.path);
		editor_store.update_open_note_path(meta.path);
		this.#own_writes.delete(meta.path);
		this.#mark_saved({ ...note, meta: { ...note.meta, id: meta.path, path: meta.path } }, revision, meta.mtime_ms);
	}

	/**
	 * Writes a document that is not the open note, guarded by the time its record holds: a
	 * background tab's edits never replace a file that changed since they were made.
	 */
	write_background_note(note: OpenNote): Promise<SaveResult> {
		return this.save_note(note);
	}

	async delete_note(meta: NoteMeta): Promise<DeleteResult> {
		const vault = this.#vault;
		if (vault === null) return { status: 'skipped' };
		const { op_store, editor_store } = this.#in;
		op_store.start(NOTE_DELETE_OP, this.#in.now_ms());
		try {
			this.#in.on_file_written(meta.id);
			await this.#in.notes_port.delete_note(vault.id, meta.id);
			this.#in.notes_store.remove_note(meta.id);
			this.#own_writes.delete(meta.id);
			if (editor_store.open_note?.meta.id === meta.id) editor_store.clear_open_note();
			op_store.succeed(NOTE_DELETE_OP);
			return { status: 'deleted' };
		} catch (failure) {
			const error = error_text(failure);
			log.error('Delete note failed', { error });
			op_store.fail(NOTE_DELETE_OP, error);
			return { status: 'failed', error };
		}
	}

	async rename_note(meta: NoteMeta, new_path: string, overwrite: boolean): Promise<RenameResult> {
		const vault = this.#vault;
		if (vault === null) return { status: 'skipped' };
		const target = ensure_md_extension(new_path);
		const { op_store, editor_store, notes_store, notes_port } = this.#in;
		if (!overwrite && target !== meta.path && notes_store.has_note(target)) return { status: 'conflict' };
		op_store.start(NOTE_RENAME_OP, this.#in.now_ms());
		try {
			try {
				await notes_port.rename_note(vault.id, meta.path, target);
			} catch (failure) {
				if (!overwrite || !is_exists_failure(failure)) throw failure;
				const open_id = editor_store.open_note?.meta.id;
				if (open_id === target && open_id !== meta.path) throw new Error(OPEN_DOCUMENT_OVERWRITE_ERROR);
				this.#in.on_file_written(target);
				await notes_port.delete_note(vault.id, target);
				notes_store.remove_note(target);
				await notes_port.rename_note(vault.id, meta.path, target);
			}
			if (editor_store.open_note?.meta.id === meta.path) {
				this.#in.editor_service.rename_buffer(meta.path, target);
				editor_store.update_open_note_path(target);
			}
			this.#own_writes.delete(meta.path);
			notes_store.rename_note(meta.path, target);
			op_store.succeed(NOTE_RENAME_OP);
			return { status: 'renamed' };
		} catch (failure) {
			if (is_exists_failure(failure)) {
				op_store.reset(NOTE_RENAME_OP);
				return { status: 'conflict' };
			}
			const error = error_text(failure);
			log.error('Rename note failed', { error });
			op_store.fail(NOTE_RENAME_OP, error);
			return { status: 'failed', error };
		}
	}

	choose_note_path_to_open(): Promise<string | null> {
		return this.#in.external_notes_port.choose_open_path();
	}

	async choose_note_path_to_save(): Promise<string | null> {
		const open = this.#in.editor_store.open_note;
		if (open === null) return null;
		return this.#in.external_notes_port.choose_save_path(default_save_path(save_path_context(open.meta, this.#vault)));
	}

	/** The user kept their edits over a changed file: the next write of the note goes unguarded. */
	skip_mtime_guard(note_id: string): void {
		this.#own_writes.delete(note_id);
		this.#in.editor_store.update_mtime(note_id, 0);
	}

	/**
	 * Stores a pasted image: beside a file outside any vault, else in the vault (its note's folder
	 * or the attachment folder). The asset path is the file name beside the note, or the
	 * vault-relative path.
	 */
	async save_pasted_image(
		note_path: string,
		image: PastedImage,
		options: PastedImageOptions = {}
	): Promise<PastedImageResult> {
		const documents = this.#documents(note_path);
		const write_image = documents?.write_image;
		if (documents === null || write_image === undefined) return { status: 'skipped' };
		const { op_store } = this.#in;
		op_store.start(ASSET_WRITE_OP, this.#in.now_ms());
		try {
			const asset_path = await write_image(note_path, image, options);
			op_store.succeed(ASSET_WRITE_OP);
			return { status: 'saved', asset_path };
		} catch (failure) {
			const error = error_text(failure);
			log.error(documents.image_failure, { error });
			// The dialog shows the back end's own words; the log keeps which command said them.
			op_store.fail(ASSET_WRITE_OP, strip_invoke_prefix(failure));
			return { status: 'failed', error };
		}
	}

	clear_open_note(): void {
		this.#in.editor_store.clear_open_note();
	}

	reset_asset_write_operation(): void {
		this.#in.op_store.reset(ASSET_WRITE_OP);
	}

	reset_save_operation(): void {
		this.#active_save_count = 0;
		this.#pending_save_error = null;
		this.#in.op_store.reset(NOTE_SAVE_OP);
	}

	reset_delete_operation(): void {
		this.#in.op_store.reset(NOTE_DELETE_OP);
	}

	reset_rename_operation(): void {
		this.#in.op_store.reset(NOTE_RENAME_OP);
	}
}

/** "Untitled-1" when no open title counts; else one above the highest count ("Untitled" is 1). */
export function next_untitled_title(open_titles: readonly string[]): string {
	let highest = 0;
	for (const title of open_titles) {
		const match = /^Untitled(?:-(\d+))?$/.exec(title);
		if (match !== null) highest = Math.max(highest, match[1] === undefined ? 1 : Number(match[1]));
	}
	return `Untitled-${highest + 1}`;
}
