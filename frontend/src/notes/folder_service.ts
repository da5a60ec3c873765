import { error_text } from '$shared/errors';
import { create_logger, type LogDetails } from '$shared/logger';
import type { OpStore } from '../core/op_store.svelte';
import { move_target_path, remap_path_prefix } from '../file_tree/tree_paths';
import type { NotesPort } from './notes_port';
import type { NotesStore } from './notes_store.svelte';
import type { FolderContents, MoveItem, MoveItemResult } from './notes_types';
import type { OpenDocuments } from './open_documents';

const log = create_logger('folder_service');

/** Children asked for per page, by the tree and by the vault's first load alike. */
export const FOLDER_PAGE_SIZE = 200;

export const FOLDER_OPS = {
	create: 'folder.create',
	delete_stats: 'folder.delete_stats',
	delete: 'folder.delete',
	rename: 'folder.rename',
	move: 'folder.move'
} as const;

export type SkippedResult = { status: 'skipped' };
export type FailedResult = { status: 'failed'; error: string };
export type LoadResult =
	SkippedResult | { status: 'stale' } | { status: 'loaded'; total_count: number; has_more: boolean } | FailedResult;
export type FetchResult =
	SkippedResult | { status: 'stale' } | { status: 'loaded'; contents: FolderContents } | FailedResult;
export type ChangeResult = SkippedResult | { status: 'success' } | FailedResult;
export type DeleteStatsResult =
	SkippedResult | { status: 'ready'; affected_note_count: number; affected_folder_count: number } | FailedResult;
export type MoveResult = SkippedResult | { status: 'success'; results: MoveItemResult[] } | FailedResult;

export interface MovePreviewItem extends MoveItem {
	new_path: string;
}

/** The window's record of its own changes, so that the watcher's report of them is ignored. */
export interface OwnChanges {
	suppress_next(path: string): void;
}

export interface FolderServiceInput {
	notes_port: Pick<
		NotesPort,
		'list_folder_contents' | 'create_folder' | 'get_folder_stats' | 'delete_folder' | 'rename_folder' | 'move_items'
	>;
	vault_store: { readonly vault: { readonly id: string } | null; readonly generation: number };
	notes_store: NotesStore;
	documents: OpenDocuments;
	op_store: OpStore;
	own_changes: OwnChanges;
	now_ms: () => number;
}

/**
 * The text shown for a move in which no item moved: each distinct reason once. A move that
 * reports only failures moved nothing, and must not read as done.
 */
export function failed_move_text(results: readonly MoveItemResult[]): string {
	const reasons = [...new Set(results.map((result) => result.error ?? 'unknown error'))];
	if (results.length === 1) return `${results[0].path}: ${reasons[0]}`;
	return `${results.length} items: ${reasons.join('; ')}`;
}

/**
 * The front end's one road to the folder commands: loads folders page by page into the notes
 * store and creates, renames, deletes and moves folders and notes, keeping the notes store and
 * the open documents in step. Every operation answers with a status and never throws.
 */
export class FolderService {
	readonly #port: FolderServiceInput['notes_port'];
	readonly #vault: FolderServiceInput['vault_store'];
	readonly #notes: NotesStore;
	readonly #documents: OpenDocuments;
	readonly #ops: OpStore;
	readonly #own_changes: OwnChanges;
	readonly #now_ms: () => number;

	constructor(input: FolderServiceInput) {
		this.#port = input.notes_port;
		this.#vault = input.vault_store;
		this.#notes = input.notes_store;
		this.#documents = input.documents;
		this.#ops = input.op_store;
		this.#own_changes = input.own_changes;
		this.#now_ms = input.now_ms;
	}

	get_active_vault_id(): string | null {
		return this.#vault.vault?.id ?? null;
	}

	is_stale_generation(generation: number): boolean {
		return generation !== this.#vault.generation;
	}

	/** A folder's first page, merged into the notes store. */
	async load_folder(folder_path: string, generation: number): Promise<LoadResult> {
		const page = await this.fetch_folder_page(folder_path, 0, generation);
		if (page.status !== 'loaded') return page;
		this.#notes.merge_folder_contents(folder_path, page.contents);
		return { status: 'loaded', total_count: page.contents.total_count, has_more: page.contents.has_more };
	}

	/** A later page, appended to the notes store. */
	async load_folder_page(folder_path: string, offset: number, generation: number): Promise<LoadResult> {
		const page = await this.fetch_folder_page(folder_path, offset, generation);
		if (page.status !== 'loaded') return page;
		this.#notes.append_folder_page(folder_path, page.contents);
		return { status: 'loaded', total_count: page.contents.total_count, has_more: page.contents.has_more };
	}

	/** One page, not applied; an answer for a generation that has passed is dropped. */
	async fetch_folder_page(folder_path: string, offset: number, generation: number): Promise<FetchResult> {
		const vault_id = this.get_active_vault_id();
		if (vault_id === null) return { status: 'skipped' };
		if (this.is_stale_generation(generation)) return { status: 'stale' };
		try {
			const contents = await this.#port.list_folder_contents(vault_id, folder_path, offset, FOLDER_PAGE_SIZE);
			if (this.is_stale_generation(generation)) return { status: 'stale' };
			return { status: 'loaded', contents };
		} catch (failure) {
			if (this.is_stale_generation(generation)) return { status: 'stale' };
			const error = error_text(failure);
			log.error('Load folder contents failed', { path: folder_path, error, offset });
			return { status: 'failed', error };
		}
	}

	async create_folder(parent_path: string, name: string): Promise<ChangeResult> {
		const vault_id = this.get_active_vault_id();
		const trimmed = name.trim();
		if (vault_id === null || trimmed === '') return { status: 'skipped' };
		const path = parent_path === '' ? trimmed : `${parent_path}/${trimmed}`;
		this.#start(FOLDER_OPS.create);
		try {
			this.#own_changes.suppress_next(path);
			await this.#port.create_folder(vault_id, parent_path, trimmed);
			this.#notes.add_folder({ path, markdown_subtree: 'empty' });
			this.#ops.succeed(FOLDER_OPS.create);
			return { status: 'success' };
		} catch (failure) {
			return this.#failed(FOLDER_OPS.create, 'Create folder failed', failure);
		}
	}

	async load_delete_stats(folder_path: string): Promise<DeleteStatsResult> {
		const vault_id = this.get_active_vault_id();
		if (vault_id === null) return { status: 'skipped' };
		this.#start(FOLDER_OPS.delete_stats);
		try {
			const stats = await this.#port.get_folder_stats(vault_id, folder_path);
			this.#ops.succeed(FOLDER_OPS.delete_stats);
			return { status: 'ready', affected_note_count: stats.note_count, affected_folder_count: stats.folder_count };
		} catch (failure) {
			return this.#failed(FOLDER_OPS.delete_stats, 'Load folder delete stats failed', failure);
		}
	}

	async delete_folder(folder_path: string): Promise<ChangeResult> {
		const vault_id = this.get_active_vault_id();
		if (vault_id === null || folder_path === '') return { status: 'skipped' };
		this.#start(FOLDER_OPS.delete);
		const open_path = this.#documents.open_note()?.path ?? null;
		const open_note_was_inside = open_path !== null && open_path.startsWith(`${folder_path}/`);
		try {
			await this.#port.delete_folder(vault_id, folder_path);
			this.#notes.remove_folder(folder_path);
			this.#documents.replace_open_note_after_folder_delete(open_note_was_inside);
			this.#ops.succeed(FOLDER_OPS.delete);
			return { status: 'success' };
		} catch (failure) {
			return this.#failed(FOLDER_OPS.delete, 'Delete folder failed', failure);
		}
	}

	/** Only the command; the rename flow of the actions keeps everything else in step. */
	async rename_folder(from_path: string, to_path: string): Promise<ChangeResult> {
		const vault_id = this.get_active_vault_id();
		if (vault_id === null || from_path === '' || to_path === '') return { status: 'skipped' };
		this.#start(FOLDER_OPS.rename);
		try {
			this.#suppress_folder_move(from_path, to_path);
			await this.#port.rename_folder(vault_id, from_path, to_path);
			this.#ops.succeed(FOLDER_OPS.rename);
			return { status: 'success' };
		} catch (failure) {
			return this.#failed(FOLDER_OPS.rename, 'Rename folder failed', failure);
		}
	}

	/**
	 * The items that moved are applied to the store and the open documents. A move in which
	 * every item failed moved nothing and is reported as a failure.
	 */
	async move_items(items: readonly MoveItem[], target_folder: string, overwrite: boolean): Promise<MoveResult> {
		const vault_id = this.get_active_vault_id();
		if (vault_id === null || items.length === 0) return { status: 'skipped' };
		this.#start(FOLDER_OPS.move);
		try {
			for (const item of this.build_move_preview(items, target_folder)) {
				if (item.is_folder) this.#suppress_folder_move(item.path, item.new_path);
				else this.#suppress_move(item.path, item.new_path);
			}
			const results = await this.#port.move_items(vault_id, [...items], target_folder, overwrite);
			const by_path = new Map(items.map((item) => [item.path, item]));
			for (const result of results) {
				const item = by_path.get(result.path);
				if (result.success && item !== undefined) this.#apply_move_result(item, result);
			}
			if (results.length > 0 && results.every((result) => !result.success)) {
				return this.#failed(FOLDER_OPS.move, 'Move items failed', new Error(failed_move_text(results)), {
					target_folder
				});
			}
			this.#ops.succeed(FOLDER_OPS.move);
			return { status: 'success', results };
		} catch (failure) {
			return this.#failed(FOLDER_OPS.move, 'Move items failed', failure, { target_folder });
		}
	}

	/** The notes store and the open note follow a folder to its new path. */
	apply_folder_rename(from_path: string, to_path: string): void {
		this.#notes.rename_folder(from_path, to_path);
		const open_path = this.#documents.open_note()?.path;
		if (open_path !== undefined) this.#rename_open_note(open_path, remap_path_prefix(open_path, from_path, to_path));
	}

	build_move_preview(items: readonly MoveItem[], target_folder: string): MovePreviewItem[] {
		return items.map((item) => ({ ...item, new_path: move_target_path(item.path, target_folder) }));
	}

	reset_create_operation(): void {
		this.#ops.reset(FOLDER_OPS.create);
	}

	reset_delete_stats_operation(): void {
		this.#ops.reset(FOLDER_OPS.delete_stats);
	}

	reset_delete_operation(): void {
		this.#ops.reset(FOLDER_OPS.delete);
	}

	reset_rename_operation(): void {
		this.#ops.reset(FOLDER_OPS.rename);
	}

	#apply_move_result(item: MoveItem, result: MoveItemResult): void {
		if (item.is_folder) {
			this.apply_folder_rename(item.path, result.new_path);
			this.#documents.move_tabs_below(`${item.path}/`, `${result.new_path}/`);
			return;
		}
		this.#notes.rename_note(item.path, result.new_path);
		this.#rename_open_note(item.path, result.new_path);
		this.#documents.move_tab(item.path, result.new_path);
	}

	#rename_open_note(from: string, to: string): void {
		if (from === to || this.#documents.open_note()?.path !== from) return;
		this.#documents.rename_open_note(from, to);
	}

	#suppress_move(from: string, to: string): void {
		this.#own_changes.suppress_next(from);
		this.#own_changes.suppress_next(to);
	}

	/** The folder's two paths and those of every note the window knows below it. */
	#suppress_folder_move(from: string, to: string): void {
		this.#suppress_move(from, to);
		const below = `${from}/`;
		for (const note of this.#notes.notes) {
			if (note.path.startsWith(below)) this.#suppress_move(note.path, to + note.path.slice(from.length));
		}
	}

	#start(key: string): void {
		this.#ops.start(key, this.#now_ms());
	}

	#failed(key: string, message: string, failure: unknown, extra: LogDetails = {}): FailedResult {
		const error = error_text(failure);
		log.error(message, { ...extra, error });
		this.#ops.fail(key, error);
		return { status: 'failed', error };
	}
}
