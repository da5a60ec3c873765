import { toast } from 'svelte-sonner';
import { strip_invoke_prefix } from '$shared/errors';
import { keyed_write_queue, type KeyedRun } from '$shared/keyed_write_queue';
import { create_logger, type LogDetails } from '$shared/logger';
import type { FileSearchPort } from '../search/file_search_port';
import type { FileSearchHit } from '../search/search_types';
import type { RecentFilesPort } from './recent_files_port';
import type { RecentFilesStore } from './recent_files_store.svelte';
import { recent_file_path } from './recent_paths';
import type { RecentFileEntry, RecentFileMatch } from './recent_files_types';

const log = create_logger('recent_files_service');

export const RECENT_VISIT_DWELL_MS = 5_000;
export const RECENT_VISIT_THROTTLE_MS = 60_000;
export const RECENT_SEARCH_LIMIT = 50;
/** How many recent files a list shows before "More". */
export const RECENT_FILES_VIEW_LIMIT = 10;

/** This window's writes of the list go one at a time under this key. */
export const RECENT_FILES_WRITE_KEY = 'recent_files';

/** The back end's answer when it found a damaged list file and moved it aside. */
const MOVED_ASIDE_PREFIX = 'recent_files_moved:';

export function moved_aside_message(error: unknown): string | null {
	const text = strip_invoke_prefix(error);
	if (!text.startsWith(MOVED_ASIDE_PREFIX)) return null;
	return `Recent files could not be read; the old list was kept as ${text.slice(MOVED_ASIDE_PREFIX.length)} and a new one started`;
}

export interface RecentVisit {
	/** Vault-relative, or absolute for a file outside the vault. */
	note_path: string;
	title: string;
}

export interface RecentFilesServiceInput {
	recent_files_port: RecentFilesPort;
	file_search_port: Pick<FileSearchPort, 'search_paths'>;
	vault_store: { readonly vault: { readonly path: string } | null };
	recent_files_store: RecentFilesStore;
	now_ms: () => number;
	/** Shows what the user must know; a toast by default. */
	notify_error?: (message: string) => void;
}

/** One of the two searches over the list: its own counter, so that only the latest answer lands. */
class RankedSearch {
	#counter = 0;

	constructor(
		private readonly run: (paths: string[], query: string, limit: number) => Promise<FileSearchHit[]>,
		private readonly show: (results: readonly RecentFileMatch[]) => void,
		private readonly failure_message: string
	) {}

	async search(entries: readonly RecentFileEntry[], query: string, limit: number): Promise<void> {
		const ticket = ++this.#counter;
		try {
			const hits = await this.run(
				entries.map((entry) => entry.path),
				query,
				limit
			);
			if (ticket !== this.#counter) return;
			const by_path = new Map(entries.map((entry) => [entry.path, entry]));
			const results: RecentFileMatch[] = [];
			for (const hit of hits) {
				const entry = by_path.get(hit.path);
				if (entry !== undefined) results.push({ entry, hit });
			}
			this.show(results);
		} catch (error) {
			if (ticket !== this.#counter) return;
			this.show([]);
			log.error(this.failure_message, { error });
		}
	}

	cancel(): void {
		this.#counter += 1;
		this.show([]);
	}
}

/**
 * The window's recent files: recording visits, following renames and deletions, and searching
 * the list. Failures are logged and never thrown; only a list the back end had to set aside is
 * shown to the user.
 */
export class RecentFilesService {
	readonly #port: RecentFilesPort;
	readonly #vault_store: RecentFilesServiceInput['vault_store'];
	readonly #store: RecentFilesStore;
	readonly #now_ms: () => number;
	readonly #notify_error: (message: string) => void;
	readonly #enqueue: KeyedRun = keyed_write_queue();
	readonly #search: RankedSearch;
	readonly #filter: RankedSearch;

	constructor(input: RecentFilesServiceInput) {
		this.#port = input.recent_files_port;
		this.#vault_store = input.vault_store;
		this.#store = input.recent_files_store;
		this.#now_ms = input.now_ms;
		this.#notify_error = input.notify_error ?? ((message) => toast.error(message));
		const search_paths = (paths: string[], query: string, limit: number) =>
			input.file_search_port.search_paths(paths, query, limit);
		this.#search = new RankedSearch(
			search_paths,
			(results) => this.#store.set_search_results(results),
			'Search recent files failed'
		);
		this.#filter = new RankedSearch(
			search_paths,
			(results) => this.#store.set_filter_results(results),
			'Filter recent files failed'
		);
	}

	async load(): Promise<void> {
		try {
			this.#store.set_entries(await this.#port.list_recent_files());
		} catch (error) {
			this.#report('Load recent files failed', error, {});
		}
	}

	async record_visit(visit: RecentVisit): Promise<boolean> {
		const path = this.#absolute(visit.note_path);
		if (path === null) return false;
		return this.#write('Record recent file failed', { path }, () =>
			// The time is taken when the queued call runs, so queued visits keep their order.
			this.#port.record_recent_file({ path, title: visit.title, last_visited_at: this.#now_ms() })
		);
	}

	/** Drops a file, or a folder with everything under it. */
	async forget(path: string): Promise<void> {
		const absolute = this.#absolute(path);
		if (absolute === null) return;
		await this.#write('Forget recent files failed', { path: absolute }, () => this.#port.forget_recent_files(absolute));
	}

	/** Rewrites a file's or a folder's path. */
	async rename(from: string, to: string): Promise<void> {
		const old_path = this.#absolute(from);
		const new_path = this.#absolute(to);
		if (old_path === null || new_path === null) return;
		await this.#write('Rename recent files failed', { from: old_path, to: new_path }, () =>
			this.#port.rename_recent_files(old_path, new_path)
		);
	}

	search(query: string, limit = RECENT_SEARCH_LIMIT): Promise<void> {
		return this.#search.search(this.#store.entries, query, limit);
	}

	cancel_search(): void {
		this.#search.cancel();
	}

	filter(query: string, limit = RECENT_SEARCH_LIMIT): Promise<void> {
		return this.#filter.search(this.#store.entries, query, limit);
	}

	cancel_filter(): void {
		this.#filter.cancel();
	}

	#absolute(path: string): string | null {
		return recent_file_path(this.#vault_store.vault?.path ?? null, path);
	}

	async #write(message: string, details: LogDetails, send: () => Promise<RecentFileEntry[]>): Promise<boolean> {
		try {
			this.#store.set_entries(await this.#enqueue(RECENT_FILES_WRITE_KEY, send));
			return true;
		} catch (error) {
			this.#report(message, error, details);
			return false;
		}
	}

	#report(message: string, error: unknown, details: LogDetails): void {
		log.error(message, { error, ...details });
		const moved = moved_aside_message(error);
		if (moved === null) return;
		// The back end's list starts afresh; so does this window's copy.
		this.#store.set_entries([]);
		this.#notify_error(moved);
	}
}
