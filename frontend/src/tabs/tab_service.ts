import type { OpenNote } from '../editor/editor_types';
import type { TabStore } from './tab_store.svelte';

/** The tab store as the note service's reactors and the watcher reactor use it. */
export class TabService {
	readonly #store: TabStore;

	constructor(store: TabStore) {
		this.#store = store;
	}

	sync_dirty_state(id: string, is_dirty: boolean): void {
		this.#store.set_dirty(id, is_dirty);
	}

	reconcile_saved_note(note: OpenNote): void {
		this.#store.reconcile_saved_note(note);
	}

	mark_conflict(path: string): void {
		this.#store.mark_conflict(path);
	}

	clear_conflict(path: string): void {
		this.#store.clear_conflict(path);
	}

	has_conflict(path: string): boolean {
		return this.#store.has_conflict(path);
	}

	invalidate_cache(path: string): void {
		this.#store.invalidate_cache_by_path(path);
	}

	/** Closes the tab of the path; returns the active id afterwards. */
	remove_tab(path: string): string | null {
		return this.#store.remove_tab_by_path(path);
	}
}
