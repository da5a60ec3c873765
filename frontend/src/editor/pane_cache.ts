const CAPACITY = 6;

/** What the cache needs of a pane. */
export interface CachedPane {
	key: string;
	/** False while the pane holds input that exists nowhere else (it is never evicted then). */
	can_evict(): boolean;
}

const NO_VAULT = '__no_vault__';

export function pane_key(vault_id: string | null, note_path: string): string {
	return `${vault_id ?? NO_VAULT}::${note_path}`;
}

/**
 * Live panes by key, least recently used first. At most six evictable panes stay; a pane that
 * cannot be evicted neither leaves nor counts. Every operation returns the panes it dropped, for
 * the caller to destroy.
 */
export class EditorPaneCache<Pane extends CachedPane> {
	readonly #panes = new Map<string, Pane>();

	get size(): number {
		return this.#panes.size;
	}

	get(key: string): Pane | undefined {
		return this.#panes.get(key);
	}

	values(): Pane[] {
		return [...this.#panes.values()];
	}

	add(pane: Pane): Pane[] {
		const displaced = this.#panes.get(pane.key);
		this.#panes.delete(pane.key);
		this.#panes.set(pane.key, pane);
		const dropped = this.#trim();
		return displaced !== undefined && displaced !== pane ? [displaced, ...dropped] : dropped;
	}

	touch(key: string): Pane[] {
		const pane = this.#panes.get(key);
		if (pane === undefined) return [];
		this.#panes.delete(key);
		this.#panes.set(key, pane);
		return this.#trim();
	}

	/** Moves a pane to a new key; returns the pane the new key held before, if any. */
	rekey(old_key: string, new_key: string): Pane | null {
		if (old_key === new_key) return null;
		const pane = this.#panes.get(old_key);
		if (pane === undefined) return null;
		const displaced = this.#panes.get(new_key) ?? null;
		this.#panes.delete(old_key);
		this.#panes.delete(new_key);
		pane.key = new_key;
		this.#panes.set(new_key, pane);
		return displaced;
	}

	remove(key: string): Pane | null {
		const pane = this.#panes.get(key);
		if (pane === undefined) return null;
		this.#panes.delete(key);
		return pane;
	}

	drain(): Pane[] {
		const panes = this.values();
		this.#panes.clear();
		return panes;
	}

	#trim(): Pane[] {
		if (this.#panes.size <= CAPACITY) return [];
		const evictable = this.values().filter((pane) => pane.can_evict());
		const dropped = evictable.slice(0, Math.max(0, evictable.length - CAPACITY));
		for (const pane of dropped) this.#panes.delete(pane.key);
		return dropped;
	}
}
