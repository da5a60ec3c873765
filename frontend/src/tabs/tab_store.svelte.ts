import { is_draft_path, note_title } from '$shared/paths';
import { same_height } from '../editor/code_block/heights';
import { same_open_note } from '../editor/editor_store.svelte';
import { DEFAULT_VIEW_STATE, type EditorViewState, type OpenNote } from '../editor/editor_types';
import type { ClosedTabEntry, Tab } from './tab_types';

export const CLOSED_TAB_HISTORY_LIMIT = 10;

function same_cursor(a: EditorViewState['cursor'], b: EditorViewState['cursor']): boolean {
	if (a === null || b === null) return a === b;
	return (
		a.line === b.line &&
		a.column === b.column &&
		a.total_lines === b.total_lines &&
		a.total_words === b.total_words &&
		a.anchor === b.anchor &&
		a.head === b.head
	);
}

export function same_snapshot(a: EditorViewState, b: EditorViewState): boolean {
	return (
		a.scroll_top === b.scroll_top &&
		a.scroll_left === b.scroll_left &&
		same_cursor(a.cursor, b.cursor) &&
		a.code_block_heights.length === b.code_block_heights.length &&
		a.code_block_heights.every((height, i) => same_height(height, b.code_block_heights[i]))
	);
}

function without<V>(map: ReadonlyMap<string, V>, keys: Iterable<string>): ReadonlyMap<string, V> {
	let next: Map<string, V> | null = null;
	for (const key of keys) {
		if (!(next ?? map).has(key)) continue;
		next ??= new Map(map);
		next.delete(key);
	}
	return next ?? map;
}

/** The tab with the given path: its `id` is always that path. */
function at_path(tab: Tab, path: string): Tab {
	return tab.id === path && tab.note_path === path ? tab : { ...tab, id: path, note_path: path };
}

function without_all(set: ReadonlySet<string>, keys: Iterable<string>): ReadonlySet<string> {
	let next: Set<string> | null = null;
	for (const key of keys) {
		if (!(next ?? set).has(key)) continue;
		next ??= new Set(set);
		next.delete(key);
	}
	return next ?? set;
}

/**
 * The window's open documents: their order, the active one, pins and dirty flags, each tab's
 * last view state and off-screen content, conflicts with the disk, the order of use and the
 * recently closed tabs. A tab is known by its document's path, which is also its `id`: every
 * map, set and list here is keyed by it, and the methods take it under either name. Paths are
 * compared exactly (file names are case-sensitive here). Every change assigns a new list, map or
 * set, so that readers re-run and never see one change under them.
 *
 * Two counters let the session notice changes without comparing contents:
 * `layout_revision` rises whenever the tabs or the active tab change, and
 * `session_metadata_revision` whenever a snapshot or cached note changes or tabs close.
 */
export class TabStore {
	tabs = $state.raw<readonly Tab[]>([]);
	active_tab_id = $state<string | null>(null);
	closed_tab_history = $state.raw<readonly ClosedTabEntry[]>([]);
	editor_snapshots = $state.raw<ReadonlyMap<string, EditorViewState>>(new Map());
	note_cache = $state.raw<ReadonlyMap<string, OpenNote>>(new Map());
	conflicted_note_paths = $state.raw<ReadonlySet<string>>(new Set());
	mru_order = $state.raw<readonly string[]>([]);
	session_metadata_revision = $state(0);
	layout_revision = $state(0);

	readonly active_tab_index: number = $derived(this.#index(this.active_tab_id));
	readonly active_tab: Tab | null = $derived(this.tabs[this.active_tab_index] ?? null);
	readonly has_tabs: boolean = $derived(this.tabs.length > 0);
	readonly mru_previous_tab_id: string | null = $derived(this.mru_order[1] ?? null);

	// --- opening, activating and ordering ---

	find_tab_by_path(path: string): Tab | null {
		return this.tabs[this.#index(path)] ?? null;
	}

	/** The tab for the path, activated; a new tab at the end of the strip when none is open. */
	open_tab(path: string, title: string): Tab {
		const existing = this.find_tab_by_path(path);
		if (existing !== null) {
			this.activate_tab(existing.id);
			return existing;
		}
		const tab: Tab = { id: path, note_path: path, title, is_pinned: false, is_dirty: false };
		this.#set_tabs([...this.tabs, tab]);
		this.#set_active(path);
		this.move_to_front_mru(path);
		return tab;
	}

	/** Takes a tab from elsewhere as the least recently used; active only in a window without one. */
	adopt_tab(tab: Tab): Tab {
		const existing = this.find_tab_by_path(tab.note_path);
		if (existing !== null) return existing;
		const adopted = at_path(tab, tab.note_path);
		this.#set_tabs([...this.tabs, adopted]);
		this.mru_order = [...this.mru_order.filter((path) => path !== adopted.note_path), adopted.note_path];
		if (this.active_tab === null) this.#set_active(adopted.note_path);
		return adopted;
	}

	activate_tab(id: string): void {
		if (!this.#has(id)) return;
		this.#set_active(id);
		this.move_to_front_mru(id);
	}

	move_to_front_mru(id: string): void {
		if (this.mru_order[0] === id) return;
		this.mru_order = [id, ...this.mru_order.filter((entry) => entry !== id)];
	}

	/** Replaces the strip; the active tab is the given one when present, else the first. */
	restore_tabs(tabs: readonly Tab[], active_id: string | null): void {
		const restored = tabs.map((tab) => at_path(tab, tab.note_path));
		this.#set_tabs(restored);
		this.conflicted_note_paths = new Set();
		const paths = restored.map((tab) => tab.note_path);
		const active = paths.find((path) => path === active_id) ?? paths[0] ?? null;
		this.#set_active(active);
		this.mru_order = active === null ? [] : [active, ...paths.filter((path) => path !== active)];
	}

	/** Moves a tab within its group; nothing across the pinned boundary or out of range. */
	reorder_tab(from_index: number, to_index: number): void {
		const tabs = this.tabs;
		if (from_index === to_index) return;
		if (!(from_index in tabs) || !(to_index in tabs)) return;
		if (tabs[from_index].is_pinned !== tabs[to_index].is_pinned) return;
		const next = [...tabs];
		const [moved] = next.splice(from_index, 1);
		next.splice(to_index, 0, moved);
		this.#set_tabs(next);
	}

	move_tab_left(id: string): void {
		const index = this.#index(id);
		if (index > 0) this.reorder_tab(index, index - 1);
	}

	move_tab_right(id: string): void {
		const index = this.#index(id);
		if (index >= 0) this.reorder_tab(index, index + 1);
	}

	/** The tab becomes the last pinned one. */
	pin_tab(id: string): void {
		const tab = this.#tab(id);
		if (tab === null || tab.is_pinned) return;
		const others = this.tabs.filter((entry) => entry.note_path !== id);
		const pinned = others.filter((entry) => entry.is_pinned);
		const unpinned = others.filter((entry) => !entry.is_pinned);
		this.#set_tabs([...pinned, { ...tab, is_pinned: true }, ...unpinned]);
	}

	/** The tab becomes the first unpinned one. */
	unpin_tab(id: string): void {
		const tab = this.#tab(id);
		if (tab === null || !tab.is_pinned) return;
		const others = this.tabs.filter((entry) => entry.note_path !== id);
		const pinned = others.filter((entry) => entry.is_pinned);
		const unpinned = others.filter((entry) => !entry.is_pinned);
		this.#set_tabs([...pinned, { ...tab, is_pinned: false }, ...unpinned]);
	}

	// --- closing ---

	/** Closes a tab; returns the active id afterwards (the most recently used of the rest). */
	close_tab(id: string): string | null {
		const index = this.#index(id);
		if (index < 0) return this.active_tab_id;
		const was_active = this.active_tab_id === id;
		this.#drop_data([id]);
		this.mru_order = this.mru_order.filter((entry) => entry !== id);
		const remaining = this.tabs.filter((tab) => tab.note_path !== id);
		this.#set_tabs(remaining);
		if (!was_active) return this.active_tab_id;
		let next: string | null = null;
		if (remaining.length > 0) {
			const recent = this.mru_order[0];
			next =
				recent !== undefined && remaining.some((tab) => tab.note_path === recent)
					? recent
					: remaining[Math.min(index, remaining.length - 1)].note_path;
		}
		this.#set_active(next);
		if (next !== null) this.move_to_front_mru(next);
		return next;
	}

	/** Keeps the given tab and the pinned ones. */
	close_other_tabs(kept_id: string): void {
		const closing = this.tabs.filter((tab) => tab.note_path !== kept_id && !tab.is_pinned).map((tab) => tab.note_path);
		this.#close_many(closing);
		this.activate_tab(kept_id);
	}

	/** Closes the unpinned tabs after the given one. */
	close_tabs_to_right(id: string): void {
		const index = this.#index(id);
		if (index < 0) return;
		const closing = this.tabs
			.slice(index + 1)
			.filter((tab) => !tab.is_pinned)
			.map((tab) => tab.note_path);
		if (closing.length === 0) return;
		const active_went = this.active_tab_id !== null && closing.includes(this.active_tab_id);
		this.#close_many(closing);
		if (active_went) this.activate_tab(id);
	}

	/** Closes every tab; the closed-tab history stays. */
	close_all_tabs(): void {
		this.#set_tabs([]);
		this.#set_active(null);
		this.editor_snapshots = new Map();
		this.note_cache = new Map();
		this.conflicted_note_paths = new Set();
		this.mru_order = [];
		this.bump_session_metadata_revision();
	}

	remove_tab_by_path(path: string): string | null {
		return this.close_tab(path);
	}

	reset(): void {
		this.close_all_tabs();
		this.closed_tab_history = [];
	}

	push_closed_history(entry: ClosedTabEntry): void {
		this.closed_tab_history = [entry, ...this.closed_tab_history].slice(0, CLOSED_TAB_HISTORY_LIMIT);
	}

	pop_closed_history(): ClosedTabEntry | null {
		const [newest, ...rest] = this.closed_tab_history;
		if (newest === undefined) return null;
		this.closed_tab_history = rest;
		return newest;
	}

	// --- dirty state and conflicts ---

	/** Clearing the flag also clears the tab's conflict mark. */
	set_dirty(id: string, is_dirty: boolean): void {
		const tab = this.#tab(id);
		if (tab === null || tab.is_dirty === is_dirty) return;
		this.#set_tabs(this.tabs.map((entry) => (entry === tab ? { ...entry, is_dirty } : entry)));
		if (!is_dirty) this.clear_conflict(id);
	}

	get_dirty_tabs(): Tab[] {
		return this.tabs.filter((tab) => tab.is_dirty);
	}

	is_note_path_dirty(path: string): boolean {
		return this.find_tab_by_path(path)?.is_dirty ?? false;
	}

	is_open_note_dirty(note: { readonly meta: { readonly path: string } } | null): boolean {
		return note !== null && this.is_note_path_dirty(note.meta.path);
	}

	has_dirty_background_tabs(): boolean {
		return this.tabs.some((tab) => tab.is_dirty && tab.note_path !== this.active_tab_id);
	}

	/** The dirty tabs that have a file to save to (drafts have none yet). */
	get_tabs_requiring_save(): Tab[] {
		return this.tabs.filter((tab) => tab.is_dirty && !is_draft_path(tab.note_path));
	}

	has_tabs_requiring_save(): boolean {
		return this.get_tabs_requiring_save().length > 0;
	}

	/** The title of the only tab requiring a save; null for none or several. */
	resolve_unsaved_tabs_label(): string | null {
		const unsaved = this.get_tabs_requiring_save();
		return unsaved.length === 1 ? unsaved[0].title : null;
	}

	mark_conflict(path: string): void {
		if (this.conflicted_note_paths.has(path)) return;
		this.conflicted_note_paths = new Set([...this.conflicted_note_paths, path]);
	}

	clear_conflict(path: string): void {
		this.conflicted_note_paths = without_all(this.conflicted_note_paths, [path]);
	}

	has_conflict(path: string): boolean {
		return this.conflicted_note_paths.has(path);
	}

	remove_conflicts(paths: Iterable<string>): void {
		this.conflicted_note_paths = without_all(this.conflicted_note_paths, paths);
	}

	// --- view state and cached content ---

	set_snapshot(id: string, snapshot: EditorViewState): void {
		const stored = this.editor_snapshots.get(id);
		if (stored !== undefined && same_snapshot(stored, snapshot)) return;
		this.editor_snapshots = new Map(this.editor_snapshots).set(id, snapshot);
		this.bump_session_metadata_revision();
	}

	/** Lays the given fields over the stored snapshot (or the defaults). */
	patch_snapshot(id: string, partial: Partial<EditorViewState>): void {
		const base = this.editor_snapshots.get(id) ?? DEFAULT_VIEW_STATE;
		this.set_snapshot(id, { ...base, ...partial });
	}

	get_snapshot(id: string): EditorViewState | null {
		return this.editor_snapshots.get(id) ?? null;
	}

	set_cached_note(id: string, note: OpenNote): void {
		if (same_open_note(this.note_cache.get(id) ?? null, note)) return;
		this.note_cache = new Map(this.note_cache).set(id, note);
		this.bump_session_metadata_revision();
	}

	get_cached_note(id: string): OpenNote | null {
		return this.note_cache.get(id) ?? null;
	}

	clear_cached_note(id: string): void {
		if (!this.note_cache.has(id)) return;
		this.note_cache = without(this.note_cache, [id]);
		this.bump_session_metadata_revision();
	}

	invalidate_cache_by_path(path: string): void {
		if (!this.#has(path)) return;
		this.note_cache = without(this.note_cache, [path]);
		this.bump_session_metadata_revision();
	}

	/** A note just saved: its tab caches it clean and is set clean. */
	reconcile_saved_note(note: OpenNote): void {
		const path = note.meta.path;
		if (!this.#has(path)) return;
		this.set_cached_note(path, { ...note, is_dirty: false });
		this.set_dirty(path, false);
	}

	// --- path changes ---

	/** A note moved or was renamed: its tab and everything stored for it follow. */
	update_tab_path(old_path: string, new_path: string): void {
		if (!this.#has(old_path) || old_path === new_path) return;
		this.#rename({ [old_path]: new_path });
	}

	/** A folder moved or was renamed: every tab below the old prefix follows (prefixes end in "/"). */
	update_tab_path_prefix(old_prefix: string, new_prefix: string): void {
		if (old_prefix === new_prefix) return;
		const renames: Record<string, string> = {};
		for (const tab of this.tabs) {
			if (tab.note_path.startsWith(old_prefix))
				renames[tab.note_path] = new_prefix + tab.note_path.slice(old_prefix.length);
		}
		if (Object.keys(renames).length === 0) return;
		this.#rename(renames);
		this.bump_session_metadata_revision();
	}

	bump_session_metadata_revision(): void {
		this.session_metadata_revision += 1;
	}

	// --- internals ---

	/** Renames tabs by path; a tab already open at a new path gives way, so each path keeps one tab. */
	#rename(renames: Record<string, string>): void {
		const moved = (path: string) => (Object.hasOwn(renames, path) ? renames[path] : path);
		const targets = new Set(Object.values(renames));
		this.#close_many(
			this.tabs.map((tab) => tab.note_path).filter((path) => !Object.hasOwn(renames, path) && targets.has(path))
		);
		const move_keys = <V>(map: ReadonlyMap<string, V>): ReadonlyMap<string, V> => {
			if (![...map.keys()].some((key) => Object.hasOwn(renames, key))) return map;
			return new Map([...map].map(([key, value]) => [moved(key), value]));
		};
		this.#set_tabs(
			this.tabs.map((tab) => {
				if (!Object.hasOwn(renames, tab.note_path)) return tab;
				const path = renames[tab.note_path];
				return { ...at_path(tab, path), title: note_title(path) };
			})
		);
		if (this.active_tab_id !== null) this.#set_active(moved(this.active_tab_id));
		this.editor_snapshots = move_keys(this.editor_snapshots);
		this.note_cache = move_keys(this.note_cache);
		this.mru_order = this.mru_order.map(moved);
		if ([...this.conflicted_note_paths].some((path) => Object.hasOwn(renames, path))) {
			this.conflicted_note_paths = new Set([...this.conflicted_note_paths].map(moved));
		}
	}

	#close_many(paths: readonly string[]): void {
		if (paths.length === 0) return;
		const closing = new Set(paths);
		this.#drop_data(paths);
		this.mru_order = this.mru_order.filter((path) => !closing.has(path));
		this.#set_tabs(this.tabs.filter((tab) => !closing.has(tab.note_path)));
	}

	/** Drops what is stored for the tabs and raises the revision. */
	#drop_data(paths: readonly string[]): void {
		this.editor_snapshots = without(this.editor_snapshots, paths);
		this.note_cache = without(this.note_cache, paths);
		this.conflicted_note_paths = without_all(this.conflicted_note_paths, paths);
		this.bump_session_metadata_revision();
	}

	#set_tabs(tabs: readonly Tab[]): void {
		this.tabs = tabs;
		this.layout_revision += 1;
	}

	#set_active(id: string | null): void {
		if (this.active_tab_id === id) return;
		this.active_tab_id = id;
		this.layout_revision += 1;
	}

	#has(path: string): boolean {
		return this.#index(path) >= 0;
	}

	#index(path: string | null): number {
		return this.tabs.findIndex((tab) => tab.note_path === path);
	}

	#tab(path: string): Tab | null {
		return this.tabs[this.#index(path)] ?? null;
	}
}
