import { error_text } from '$shared/errors';
import { create_logger } from '$shared/logger';
import type { WatcherPort } from './watcher_port';
import type { VaultFsEvent } from './watcher_types';

const log = create_logger('watcher_service');

/** How long the window's own change of a path hides the watcher's reports of that path. */
export const SUPPRESSION_MS = 2_000;

/**
 * Keeps the back end's watcher running for the window's vault, holds the window's one
 * subscription to its events, and remembers the paths the window itself just changed. Each
 * `start` is balanced by one `unwatch_vault`, so the back end's count of watchers per vault
 * stays right across windows.
 */
export class WatcherService {
	readonly #port: WatcherPort;
	#watching: string | null = null;
	#unsubscribe: (() => void) | null = null;
	// Rises with every start and stop: a watch that was superseded while it was being set up is
	// given back at once instead of running for the rest of the process.
	#turn = 0;
	// Paths compare exactly: a change to Notes.md says nothing about notes.md.
	readonly #suppressed = new Map<string, ReturnType<typeof setTimeout>>();

	constructor(port: WatcherPort) {
		this.#port = port;
	}

	get watching(): string | null {
		return this.#watching;
	}

	async start(vault_id: string): Promise<void> {
		await this.stop();
		const turn = ++this.#turn;
		try {
			await this.#port.watch_vault(vault_id);
		} catch (failure) {
			log.error('Failed to start vault watcher', { vault_id, error: error_text(failure) });
			return;
		}
		if (turn === this.#turn) this.#watching = vault_id;
		else await this.#unwatch(vault_id);
	}

	/** Releases the subscription at once, before anything is awaited. */
	async stop(): Promise<void> {
		this.#turn += 1;
		this.#unsubscribe?.();
		this.#unsubscribe = null;
		const vault_id = this.#watching;
		if (vault_id === null) return;
		this.#watching = null;
		await this.#unwatch(vault_id);
	}

	async #unwatch(vault_id: string): Promise<void> {
		try {
			await this.#port.unwatch_vault(vault_id);
		} catch (failure) {
			log.error('Failed to stop vault watcher', { vault_id, error: error_text(failure) });
		}
	}

	subscribe(callback: (event: VaultFsEvent) => void): () => void {
		this.#unsubscribe?.();
		const release = this.#port.subscribe_fs_events(callback);
		this.#unsubscribe = release;
		return release;
	}

	/** Every report of the path within the next 2,000 ms is the window's own change. */
	suppress_next(path: string): void {
		const running = this.#suppressed.get(path);
		if (running !== undefined) clearTimeout(running);
		this.#suppressed.set(
			path,
			setTimeout(() => this.#suppressed.delete(path), SUPPRESSION_MS)
		);
	}

	is_suppressed(path: string): boolean {
		return this.#suppressed.has(path);
	}
}
