import { error_text } from '$shared/errors';
import { create_logger } from '$shared/logger';
import { document_kind, draft_path, is_draft_path } from '$shared/paths';
import type { NoteMetaLookup } from '../core/note_records';
import type {
	CodeBlockHeight,
	CursorInfo,
	MarkdownFlush,
	NoteMeta,
	OpenNote,
	ScrollPosition
} from '../editor/editor_types';
import { capture_active_tab } from './capture_active_tab';
import {
	entry_view_state,
	read_session_entry,
	read_vault_session,
	to_tab,
	type SessionTabEntry,
	type StoredVaultSession,
	type VaultSession,
	type WindowTabList
} from './session_entries';
import type { SessionPort } from './session_port';
import type { SessionStore } from './session_store.svelte';
import type { TabStore } from './tab_store.svelte';
import type { Tab } from './tab_types';

const log = create_logger('session_service');

export type AdoptResult = { status: 'adopted'; note_path: string } | { status: 'gone' };

export interface SessionServiceInput {
	session_port: SessionPort;
	session_store: SessionStore;
	vault_store: { readonly vault: { readonly id: string } | null; readonly is_file_root: boolean };
	tab_store: TabStore;
	editor_store: {
		readonly open_note: OpenNote | null;
		readonly cursor: CursorInfo | null;
		readonly session_persist_revision: number;
		set_markdown(note_id: string, markdown: string): void;
	};
	notes_store: { add_note(meta: NoteMeta): void };
	editor_service: {
		flush(): MarkdownFlush | null;
		/** Writes a large note's edits ahead in short slices first; null when a flush now is quick. */
		settle?(): Promise<void> | null;
		get_scroll_position(): ScrollPosition;
		get_code_block_heights(): CodeBlockHeight[];
	};
	/** Each path's metadata in order, all asked for at once: found, gone, or not readable. */
	get_notes_meta: (paths: readonly string[]) => Promise<NoteMetaLookup[]>;
	now_ms: () => number;
	/** A key no other window of any run has: the name of this window's list in the session. */
	new_window_key?: () => string;
}

function random_window_key(): string {
	const bytes = crypto.getRandomValues(new Uint8Array(12));
	return [...bytes].map((byte) => byte.toString(16).padStart(2, '0')).join('');
}

/** A dirty tab, or a draft with text: what a session keeps that no file holds. */
const holds_unsaved_text = (entry: SessionTabEntry): boolean =>
	entry.cached_note !== null &&
	(entry.is_dirty || (is_draft_path(entry.note_path) && entry.cached_note.markdown.trim() !== ''));

/** How a stored or received entry may become a tab. */
type Admission = { kind: 'tab'; entry: SessionTabEntry } | { kind: 'dropped' };

/**
 * Turns the window's tabs into its vault's latest session and back, and carries single tabs
 * between windows. Saving and loading never reject; an entry that cannot be restored is left
 * out, never the whole session.
 */
export class SessionService {
	readonly #in: SessionServiceInput;
	#last_draft_ms = 0;
	#saves_held = false;
	// Saves wait for the tabs a window that held the session left behind (`inherit_session`).
	#inheriting: Promise<unknown> = Promise.resolve();
	// One save at a time, so an older one never lands after a newer one.
	#saving: Promise<void> = Promise.resolve();
	// Without the session the window keeps its unsaved tabs in a list of its own in the session.
	#window_key: string;
	// The other windows' lists taken in as tabs, dropped from the file with the next save.
	readonly #taken_windows = new Set<string>();
	// The window is closing: each of its unsaved tabs was answered for ("Save" or "Don't Save").
	#closing = false;

	constructor(input: SessionServiceInput) {
		this.#in = input;
		this.#window_key = this.#new_window_key();
	}

	#new_window_key(): string {
		return (this.#in.new_window_key ?? random_window_key)();
	}

	claim_window_session(owns: boolean): void {
		this.#in.session_store.set_owns_vault_session(owns);
	}

	/** Whether closing the window keeps its unsaved tabs in the vault's session. */
	keeps_unsaved_tabs(): boolean {
		return this.#owned_vault_id() !== null;
	}

	/** The open vault's id when this window may read and write its session. */
	#owned_vault_id(): string | null {
		return this.#in.session_store.owns_vault_session ? this.#vault_id() : null;
	}

	/** The open vault's id; null for a root of single files, which has no session. */
	#vault_id(): string | null {
		const { vault_store } = this.#in;
		const vault = vault_store.vault;
		return vault === null || vault_store.is_file_root ? null : vault.id;
	}

	/**
	 * While a root opens, its stored session is not yet read: a save then would write the window's
	 * empty strip over it. Saves are skipped from `hold_saves` until `release_saves`.
	 */
	hold_saves(): void {
		this.#saves_held = true;
		// The window leaves its root: a list it left there is the next holder's to take in, and
		// is never written over should the window come back.
		this.#window_key = this.#new_window_key();
	}

	release_saves(): void {
		this.#saves_held = false;
	}

	/**
	 * The window takes over its vault's session from the window that held it. That window's
	 * unsaved tabs live on only in the stored session, which this window's saves replace: they
	 * come in here as tabs first (a text this window shows already is not doubled; one whose path
	 * it shows with other text comes as a draft). True when a tab came in.
	 */
	inherit_session(): Promise<boolean> {
		this.claim_window_session(true);
		const inheriting = this.#inheriting.then(() => this.#adopt_left_unsaved_tabs());
		// Saves never reject, whatever became of this.
		this.#inheriting = inheriting.catch(() => false);
		return inheriting;
	}

	async #adopt_left_unsaved_tabs(): Promise<boolean> {
		const vault_id = this.#owned_vault_id();
		if (vault_id === null) return false;
		let stored: StoredVaultSession | null;
		try {
			stored = read_vault_session(await this.#in.session_port.load_latest_session(vault_id));
		} catch (failure) {
			log.error('Load session failed', { error: error_text(failure) });
			return false;
		}
		if (stored === null || this.#owned_vault_id() !== vault_id) return false;
		const adopted = await this.#take_in(stored.entries);
		return (await this.#take_in_window_tabs(stored.window_tabs)) || adopted;
	}

	/** The lists of windows that are gone come in as tabs; the next save drops them from the file. */
	async #take_in_window_tabs(lists: readonly WindowTabList[]): Promise<boolean> {
		let adopted = false;
		for (const list of lists) {
			if (await this.#take_in(list.entries)) adopted = true;
			this.#taken_windows.add(list.key);
		}
		return adopted;
	}

	/** Takes in, as tabs, the entries holding unsaved text that no tab here shows. */
	async #take_in(values: readonly unknown[]): Promise<boolean> {
		let adopted = false;
		for (const value of values) {
			const entry = read_session_entry(value);
			if (entry === null || !holds_unsaved_text(entry) || this.#shows_text_of(entry)) continue;
			const shown_here = this.#in.tab_store.find_tab_by_path(entry.note_path) !== null;
			let result: AdoptResult = { status: 'gone' };
			if (!shown_here) {
				try {
					result = await this.adopt_tab(entry, { activate: false });
				} catch (failure) {
					log.warn('A tab of the session could not be adopted as it is', { error: error_text(failure) });
				}
			}
			if (result.status === 'gone') result = this.adopt_as_draft(entry, { activate: false });
			if (result.status === 'adopted') adopted = true;
		}
		return adopted;
	}

	/** Whether a tab here holds the entry's text already (under its path, or as a draft made of it). */
	#shows_text_of(entry: SessionTabEntry): boolean {
		const { tab_store, editor_store } = this.#in;
		const open = editor_store.open_note;
		return tab_store.tabs.some((tab) => {
			const shown =
				tab_store.active_tab_id === tab.note_path && open?.meta.path === tab.note_path
					? open
					: tab_store.get_cached_note(tab.note_path);
			return shown !== null && shown.markdown === entry.cached_note?.markdown;
		});
	}

	/**
	 * The window that holds the session saves its tabs; any other window of the vault saves its
	 * unsaved tabs as its own list beside them, so a kill loses none of them.
	 */
	save_latest_session({ closing = false }: { closing?: boolean } = {}): Promise<void> {
		// From now on a window without the session leaves no list behind, whatever a tab's mark
		// says meanwhile (a draft with text counts as unsaved again).
		if (closing) this.#closing = true;
		const saving = this.#saving.then(() => this.#save_now());
		this.#saving = saving;
		return saving;
	}

	async #save_now(): Promise<void> {
		await this.#inheriting;
		if (this.#vault_id() === null || this.#saves_held) return;
		// A large note's edits are written in slices first: its flush then does not hold the page.
		const settling = this.#in.editor_service.settle?.() ?? null;
		if (settling !== null) await settling;
		const vault_id = this.#vault_id();
		if (vault_id === null || this.#saves_held) return;
		const { session_port } = this.#in;
		try {
			this.#settle_editor_state();
			if (this.#owned_vault_id() === vault_id) {
				// Its own list too: it had one while another window held the session.
				const taken = [...this.#taken_windows, this.#window_key];
				await session_port.save_latest_session(vault_id, { ...this.#build_session() }, taken);
				for (const key of taken) this.#taken_windows.delete(key);
			} else {
				const entries = this.#closing ? [] : this.#unsaved_entries();
				await session_port.save_window_tabs(vault_id, this.#window_key, entries);
			}
		} catch (error) {
			log.error('Save session failed', { error: error_text(error) });
		}
	}

	/** The window's close failed and it stays: its unsaved tabs are kept again. */
	stay_open(): void {
		this.#closing = false;
	}

	/** The tabs whose text no file holds: dirty notes and drafts with text ("Don't Save" clears it). */
	#unsaved_entries(): SessionTabEntry[] {
		return this.#in.tab_store.tabs
			.filter((tab) => tab.is_dirty)
			.map((tab) => this.#to_entry(tab))
			.filter((entry) => entry.cached_note !== null);
	}

	/** `on_error` hears why a stored session could not be read; the window goes on without it. */
	async load_latest_session({
		on_error
	}: { on_error?: (error: string) => void } = {}): Promise<StoredVaultSession | null> {
		const vault_id = this.#owned_vault_id();
		if (vault_id === null) return null;
		try {
			return read_vault_session(await this.#in.session_port.load_latest_session(vault_id));
		} catch (failure) {
			const error = error_text(failure);
			log.error('Load session failed', { error });
			on_error?.(error);
			return null;
		}
	}

	/**
	 * Puts the stored tabs into the tab store, then the unsaved tabs of the windows that are gone;
	 * entries that cannot be restored are left out.
	 */
	async restore_latest_session(session: {
		entries: readonly unknown[];
		active_tab_path: string | null;
		window_tabs?: readonly WindowTabList[];
	}): Promise<void> {
		const admitted = await this.#admit_all(session.entries);
		const entries = admitted.flatMap((admission) => (admission.kind === 'tab' ? [admission.entry] : []));
		if (entries.length > 0) {
			const tabs = entries.map(to_tab);
			const active = tabs.find((tab) => tab.note_path === session.active_tab_path)?.note_path ?? tabs[0].note_path;
			this.#in.tab_store.restore_tabs(tabs, active);
			for (const entry of entries) this.#apply_entry_state(entry);
		}
		await this.#take_in_window_tabs(session.window_tabs ?? []);
	}

	/** The tab as an entry, with the editor's latest state; null for an unknown tab. */
	export_tab(tab_id: string): SessionTabEntry | null {
		const tab = this.#in.tab_store.tabs.find((entry) => entry.note_path === tab_id);
		if (tab === undefined) return null;
		this.#settle_editor_state();
		return this.#to_entry(tab);
	}

	/** Takes a tab from elsewhere; an open tab of its path keeps its place and takes its state. */
	async adopt_tab(value: unknown, { activate }: { activate: boolean }): Promise<AdoptResult> {
		const [admission] = await this.#admit_all([value]);
		if (admission.kind === 'dropped') return { status: 'gone' };
		const entry = admission.entry;
		const tab_store = this.#in.tab_store;
		const tab = tab_store.adopt_tab(to_tab(entry));
		this.#apply_entry_state(entry);
		if (activate) tab_store.activate_tab(tab.note_path);
		return { status: 'adopted', note_path: entry.note_path };
	}

	/** A tab that could not be adopted keeps its text as a new draft, so it is not lost. */
	adopt_as_draft(value: unknown, { activate }: { activate: boolean }): AdoptResult {
		const entry = read_session_entry(value);
		if (entry === null || entry.cached_note === null) return { status: 'gone' };
		const draft = this.#as_draft(entry, entry.cached_note);
		const tab_store = this.#in.tab_store;
		const tab = tab_store.adopt_tab(to_tab(draft));
		this.#apply_entry_state(draft);
		if (activate) tab_store.activate_tab(tab.note_path);
		return { status: 'adopted', note_path: draft.note_path };
	}

	#settle_editor_state(): void {
		const { editor_service, editor_store, tab_store } = this.#in;
		const flushed = editor_service.flush();
		if (flushed !== null) editor_store.set_markdown(flushed.note_id, flushed.markdown);
		capture_active_tab({ tab_store, editor_store, editor_service });
	}

	#to_entry(tab: Tab): SessionTabEntry {
		const tab_store = this.#in.tab_store;
		const snapshot = tab_store.get_snapshot(tab.note_path);
		const keeps_text = tab.is_dirty || is_draft_path(tab.note_path);
		return {
			note_path: tab.note_path,
			title: tab.title,
			is_pinned: tab.is_pinned,
			is_dirty: tab.is_dirty,
			scroll_top: snapshot?.scroll_top ?? 0,
			scroll_left: snapshot?.scroll_left ?? 0,
			cursor: snapshot?.cursor ?? null,
			code_block_heights: snapshot?.code_block_heights ?? [],
			cached_note: keeps_text ? tab_store.get_cached_note(tab.note_path) : null
		};
	}

	#build_session(): VaultSession {
		const tab_store = this.#in.tab_store;
		return {
			tabs: tab_store.tabs.map((tab) => this.#to_entry(tab)),
			active_tab_path: tab_store.active_tab?.note_path ?? null
		};
	}

	/** Admits the entries in their order; the files they name are all looked up at once. */
	async #admit_all(values: readonly unknown[]): Promise<Admission[]> {
		const entries = values.map((value) => read_session_entry(value));
		const on_disk = entries.filter(
			(entry): entry is SessionTabEntry => entry !== null && !is_draft_path(entry.note_path)
		);
		const lookups = on_disk.length === 0 ? [] : await this.#in.get_notes_meta(on_disk.map((entry) => entry.note_path));
		let next = 0;
		return entries.map((entry) => {
			if (entry === null || is_draft_path(entry.note_path)) return this.#admit(entry, null);
			return this.#admit(entry, lookups[next++] ?? { status: 'failed', error: 'no metadata answered' });
		});
	}

	/**
	 * Whether an entry may become a tab: a draft needs its text, a file must still exist. A file
	 * that is gone while the tab held unsaved text comes back as a draft with that text; an entry
	 * whose file cannot be checked is left out with a warning.
	 */
	#admit(entry: SessionTabEntry | null, lookup: NoteMetaLookup | null): Admission {
		if (entry === null) {
			log.warn('Skipping a session entry without a path');
			return { kind: 'dropped' };
		}
		// Nothing was looked up for a draft: it has no file, only its text.
		if (lookup === null) return entry.cached_note === null ? { kind: 'dropped' } : { kind: 'tab', entry };
		if (lookup.status === 'failed') {
			log.warn('Skipping a session entry that cannot be read', {
				path: entry.note_path,
				error: error_text(lookup.error)
			});
			return { kind: 'dropped' };
		}
		if (lookup.status === 'missing') {
			if (entry.is_dirty && entry.cached_note !== null)
				return { kind: 'tab', entry: this.#as_draft(entry, entry.cached_note) };
			return { kind: 'dropped' };
		}
		if (document_kind(entry.note_path) === 'vault') this.#in.notes_store.add_note(lookup.meta);
		return { kind: 'tab', entry };
	}

	#as_draft(entry: SessionTabEntry, note: OpenNote): SessionTabEntry {
		// Two drafts made at once still get paths of their own.
		this.#last_draft_ms = Math.max(this.#in.now_ms(), this.#last_draft_ms + 1);
		const path = draft_path(this.#last_draft_ms, entry.title);
		const meta = { ...note.meta, id: path, path, mtime_ms: 0 };
		return {
			...entry,
			note_path: path,
			is_dirty: true,
			cached_note: { ...note, meta, buffer_id: path, is_dirty: true }
		};
	}

	#apply_entry_state(entry: SessionTabEntry): void {
		const tab_store = this.#in.tab_store;
		tab_store.set_snapshot(entry.note_path, entry_view_state(entry));
		if (entry.cached_note !== null) tab_store.set_cached_note(entry.note_path, entry.cached_note);
	}

	/** Changes whenever something a session stores may have changed; cheap on every keystroke. */
	session_signature(): string {
		const { tab_store, vault_store } = this.#in;
		const editor_revision = this.#in.editor_store.session_persist_revision;
		return `${vault_store.vault?.id ?? ''}:${tab_store.layout_revision}:${tab_store.session_metadata_revision}:${editor_revision}`;
	}
}
