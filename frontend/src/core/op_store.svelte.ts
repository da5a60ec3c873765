import { SvelteMap } from 'svelte/reactivity';

export type OpStatusKind = 'idle' | 'pending' | 'success' | 'error';

export interface OpStatus {
	status: OpStatusKind;
	error: string | null;
	message: string | null;
	started_at: number | null;
	sequence: number;
}

const IDLE: Readonly<OpStatus> = Object.freeze({
	status: 'idle',
	error: null,
	message: null,
	started_at: null,
	sequence: 0
});

/** Status of every long-running operation of the window, by operation key. */
export class OpStore {
	// Reading one key re-runs its readers only when that key changes.
	readonly #entries = new SvelteMap<string, OpStatus>();
	#starts = 0;

	get(key: string): OpStatus {
		return this.#entries.get(key) ?? { ...IDLE };
	}

	is_pending(key: string): boolean {
		return this.#entries.get(key)?.status === 'pending';
	}

	/** Pending keys with the prefix, newest start first. */
	pending_keys(prefix: string): string[] {
		return [...this.#entries]
			.filter(([key, entry]) => entry.status === 'pending' && key.startsWith(prefix))
			.sort(([, a], [, b]) => b.sequence - a.sequence)
			.map(([key]) => key);
	}

	start(key: string, now_ms: number): void {
		this.#starts += 1;
		this.#entries.set(key, {
			status: 'pending',
			error: null,
			message: null,
			started_at: now_ms,
			sequence: this.#starts
		});
	}

	set_pending_message(key: string, message: string): void {
		const entry = this.#entries.get(key);
		if (entry === undefined || entry.status !== 'pending') return;
		this.#entries.set(key, { ...entry, message });
	}

	succeed(key: string, message: string | null = null): void {
		this.#entries.set(key, { status: 'success', error: null, message, started_at: null, sequence: 0 });
	}

	fail(key: string, error: string): void {
		this.#entries.set(key, { status: 'error', error, message: null, started_at: null, sequence: 0 });
	}

	reset(key: string): void {
		this.#entries.delete(key);
	}

	/** Forgets every key; the start counter goes on, so later starts still sort as newer. */
	reset_all(): void {
		this.#entries.clear();
	}
}
