import { error_text } from '$shared/errors';
import { create_logger } from '$shared/logger';
import { note_title } from '$shared/paths';
import { wait_for_idle } from '$shared/timing';
import type { OpStore } from '../core/op_store.svelte';
import type { EditorStore } from './editor_store.svelte';
import type {
	BulletMarker,
	CodeBlockHeight,
	EditorPort,
	EditorSession,
	EditorSessionEvents,
	EditorViewState,
	HeadingEntry,
	HeadingTarget,
	HistoryStep,
	MarkdownFlush,
	MarkdownTree,
	OpenNote,
	PastedImage,
	ScrollPosition,
	StoredCursor
} from './editor_types';
import { is_large_document, opens_first_screen_first } from './large_document';
import { EditorPaneCache, pane_key } from './pane_cache';
import { PaneStack } from './pane_stack';
import { create_key_sink, is_text_field } from './key_sink';

export const EDITOR_MOUNT_OP = 'editor.mount';
export const EDITOR_PANE_SWITCH_OP = 'editor.pane_switch';
/** Written by the note service while it reads a note; the loading overlay looks for it. */
export const NOTE_OPEN_OP_PREFIX = 'note.open:';

export const PANE_CLASS = 'NoteEditor__pane';
// A long note shows about this much of its text first: more than a tall window holds of prose, and
// built in a frame or two where the whole note would take seconds.
const FIRST_SCREEN_CHARS = 6_000;

export type OpenMode = 'reuse_cache' | 'fresh';
type ScrollMode = 'keep' | 'restore';

/** What the host does with what its editors ask for; the window executes actions here. */
export interface EditorHostCallbacks {
	on_internal_link_click(raw_path: string, base_note_path: string): void;
	on_external_link_click(url: string): void;
	on_image_paste_requested(note_id: string, note_path: string, image: PastedImage): void;
	on_image_paste_failed(error: string): void;
	on_reveal_file(path: string): void;
	on_table_widths_reset_requested(position: number): void;
}

/** What the host reads and writes of the tab store. */
export interface EditorTabsView {
	readonly active_tab: { readonly id: string; readonly note_path: string } | null;
	patch_snapshot(tab_id: string, partial: Partial<EditorViewState>): void;
}

export interface EditorServiceInput {
	editor_port: EditorPort;
	vault_store: { readonly vault: { readonly id: string } | null };
	editor_store: EditorStore;
	tab_store: EditorTabsView;
	op_store: OpStore;
	callbacks: EditorHostCallbacks;
	now_ms?: () => number;
	/** Gives the page a frame to paint before heavy work; replaced in tests. */
	wait_for_idle?: () => Promise<void>;
	/** Runs work on the next animation frame; replaced in tests. */
	next_frame?: (work: () => void) => void;
}

/** A record of its own, so that a rename can update it in place and events can check it. */
interface PaneIdentity {
	note_id: string;
	note_path: string;
}

interface FindState {
	query: string;
	selected_index: number;
}

interface EditorPane {
	key: string;
	identity: PaneIdentity;
	element: HTMLDivElement;
	session: EditorSession;
	is_large: boolean;
	/** The find state the session was last given. */
	find: FindState;
	can_evict(): boolean;
}

const log = create_logger('editor_service');

function default_next_frame(work: () => void): void {
	if (typeof requestAnimationFrame === 'function') requestAnimationFrame(() => work());
	else setTimeout(work, 0);
}

export function normalise_bullet_marker(marker: unknown): BulletMarker {
	return marker === '*' ? '*' : '-';
}

function focus_is_in_dialog(): boolean {
	const focused = typeof document === 'undefined' ? null : document.activeElement;
	return focused?.closest('[role="dialog"], [role="alertdialog"]') != null;
}

/**
 * The editor host: a cache of live editor panes, one session per recently shown note, exactly one
 * of them on screen inside the host element. Tokens make the newest mount or open win; events of a
 * pane that is not the active one never reach the store.
 */
export class EditorService {
	readonly #port: EditorPort;
	readonly #vault_store: EditorServiceInput['vault_store'];
	readonly #editor_store: EditorStore;
	readonly #tab_store: EditorTabsView;
	readonly #op_store: OpStore;
	readonly #callbacks: EditorHostCallbacks;
	readonly #now_ms: () => number;
	readonly #wait_for_idle: () => Promise<void>;
	readonly #next_frame: (work: () => void) => void;

	readonly #cache = new EditorPaneCache<EditorPane>();
	#active_pane: EditorPane | null = null;
	#host_root: HTMLElement | null = null;
	/** Shows and hides the panes in the host element. */
	#stack: PaneStack | null = null;
	#active_note: OpenNote | null = null;
	#is_mount_complete = false;
	#mount_token = 0;
	#open_token = 0;
	#bullet_marker: BulletMarker = '-';
	#key_sink: HTMLTextAreaElement | null = null;
	// The pane shown only as its first screen that the held keys wait for.
	#keys_wait_for: EditorPane | null = null;
	/** The field outside the host that had or took the keyboard during the switch: it keeps it. */
	#keys_taken_by: Element | null = null;
	/** The find-in-file query; every pane that comes on screen highlights it. */
	#find: FindState = { query: '', selected_index: 0 };
	/** A pane made ahead for the note the window is about to show, before its host exists. */
	#prepared: { note: OpenNote; vault_id: string | null; pane: Promise<EditorPane> } | null = null;

	constructor(input: EditorServiceInput) {
		this.#port = input.editor_port;
		this.#vault_store = input.vault_store;
		this.#editor_store = input.editor_store;
		this.#tab_store = input.tab_store;
		this.#op_store = input.op_store;
		this.#callbacks = input.callbacks;
		this.#now_ms = input.now_ms ?? (() => Date.now());
		this.#wait_for_idle = input.wait_for_idle ?? (() => wait_for_idle());
		this.#next_frame = input.next_frame ?? default_next_frame;
	}

	get bullet_marker(): BulletMarker {
		return this.#bullet_marker;
	}

	/** The note last asked for, whether or not a pane shows it yet. */
	get active_note(): OpenNote | null {
		return this.#active_note;
	}

	/** Starts loading the editor's code now, so that the first note does not wait for it. */
	preload(): void {
		this.#port.preload?.().catch((error: unknown) => log.warn('Loading the editor failed', { error }));
	}

	/**
	 * Makes the pane of the note the window will show first while the window still waits for its
	 * root and its workspace: its host's mount then only puts it on screen. Not for a large note,
	 * which shows its first screen before the rest. `tree` is the note's syntax tree read elsewhere
	 * meanwhile (null: the editor reads the text).
	 */
	prepare(note: OpenNote, tree: Promise<MarkdownTree | null> | null = null): void {
		if (this.#host_root !== null || is_large_document(note.markdown)) return;
		this.#drop_prepared();
		const pane = this.#create_pane(note, tree);
		// A failure shows when the mount makes the pane itself.
		pane.catch(() => {});
		this.#prepared = { note, vault_id: this.#vault_store.vault?.id ?? null, pane };
	}

	/** Settles once the pane made ahead is ready or has failed; at once when none is being made. */
	async until_prepared(): Promise<void> {
		await this.#prepared?.pane.catch(() => {});
	}

	#drop_prepared(): void {
		const prepared = this.#prepared;
		this.#prepared = null;
		prepared?.pane.then((pane) => this.#destroy_now(pane)).catch(() => {});
	}

	/** The prepared pane when it was made from this very text in this root; else a new one. */
	async #acquire_pane(note: OpenNote): Promise<EditorPane> {
		const prepared = this.#prepared;
		const fits =
			prepared !== null &&
			prepared.note.meta.path === note.meta.path &&
			prepared.note.markdown === note.markdown &&
			prepared.vault_id === (this.#vault_store.vault?.id ?? null);
		if (!fits) {
			this.#drop_prepared();
			return this.#create_pane(note);
		}
		this.#prepared = null;
		try {
			const pane = await prepared.pane;
			pane.identity.note_id = note.meta.id;
			pane.session.set_bullet_marker(this.#bullet_marker);
			return pane;
		} catch {
			return this.#create_pane(note);
		}
	}

	async mount({ root, note }: { root: HTMLElement; note: OpenNote }): Promise<void> {
		if (this.#host_root !== null && this.#host_root !== root) this.#destroy_all_now();
		this.#is_mount_complete = false;
		if (this.#host_root !== root) this.#stack = new PaneStack(root);
		this.#host_root = root;
		this.#active_note = note;
		const token = ++this.#mount_token;
		this.#op_store.start(EDITOR_MOUNT_OP, this.#now_ms());
		try {
			if (is_large_document(note.markdown)) {
				await this.#wait_for_idle();
				if (token !== this.#mount_token) return;
			}
			const pane = await this.#acquire_pane(note);
			if (token !== this.#mount_token) {
				this.#destroy_now(pane);
				return;
			}
			this.#destroy_deferred(this.#cache.add(pane));
			this.#activate_now(pane, null, 'keep');
			this.#is_mount_complete = true;
			const stored = this.#editor_store.open_note;
			if (stored !== null && stored.buffer_id !== this.#active_note?.buffer_id) void this.open_buffer(stored);
			this.#op_store.succeed(EDITOR_MOUNT_OP);
		} catch (failure) {
			log.error('Editor mount failed', { error: failure });
			if (token === this.#mount_token) this.#op_store.fail(EDITOR_MOUNT_OP, error_text(failure));
		}
	}

	unmount(): void {
		this.#mount_token += 1;
		this.#open_token += 1;
		this.#op_store.reset(EDITOR_MOUNT_OP);
		this.#op_store.reset(EDITOR_PANE_SWITCH_OP);
		this.#destroy_all_now();
		this.#drop_prepared();
		this.#host_root = null;
		this.#stack = null;
		this.#active_note = null;
		this.#is_mount_complete = false;
	}

	is_mounted(): boolean {
		return this.#host_root !== null && this.#is_mount_complete;
	}

	is_on_screen(note_path: string): boolean {
		const pane = this.#active_pane;
		return pane !== null && !pane.element.hidden && pane.key === this.#key(note_path);
	}

	/**
	 * Another note is about to be shown: the keyboard leaves the pane on screen (or the tab just
	 * clicked) until the next pane is revealed. A field outside the editor and a dialog keep it.
	 */
	hold_keys(): void {
		const host = this.#host_root;
		if (host === null || typeof document === 'undefined') return;
		const focused = document.activeElement;
		const sink = (this.#key_sink ??= create_key_sink(PANE_CLASS, (field) => (this.#keys_taken_by = field)));
		const elsewhere = focused !== null && focused !== sink && !host.contains(focused);
		if (elsewhere && (is_text_field(focused) || focus_is_in_dialog())) {
			// The pane that comes leaves it there too.
			this.#keys_taken_by = focused;
			return;
		}
		// Beside the host, whose children are the panes: put there once, then only shown again.
		if (sink.previousElementSibling !== host) host.after(sink);
		sink.hidden = false;
		if (focused !== sink) sink.value = '';
		this.#keys_taken_by = null;
		sink.focus({ preventScroll: true });
	}

	/**
	 * No switch followed the hold (the pressed tab was dragged, or let go elsewhere): the pane on
	 * screen takes the keyboard back, with what was typed meanwhile. A field that took it keeps it.
	 */
	release_keys(): void {
		const sink = this.#key_sink;
		if (sink === null || typeof document === 'undefined' || document.activeElement !== sink) return;
		const pane = this.#active_pane;
		if (pane === null || pane.element.hidden) {
			sink.value = '';
			sink.blur();
			sink.hidden = true;
			return;
		}
		this.#give_keys_to(pane);
	}

	/**
	 * The pane takes the keyboard, and what was typed while it was held. A pane that shows only its
	 * first screen cannot be edited yet: the keyboard stays held until the whole note is in, and
	 * keys pressed meanwhile are typed into it then.
	 */
	#give_keys_to(pane: EditorPane): void {
		const whole = pane.session.whole();
		if (whole === null) {
			this.#type_held_keys(pane);
			return;
		}
		this.hold_keys();
		const sink = this.#key_sink;
		// Asked again while the keys wait for the same pane (a second focus), they wait on as they are.
		if (sink === null || document.activeElement !== sink || this.#keys_wait_for === pane) return;
		this.#keys_wait_for = pane;
		// A click into the read-only text takes the keyboard off the sink: a key pressed then goes back to it.
		const keep_keys = () => {
			if (this.#active_pane !== pane || pane.session.whole() === null) {
				document.removeEventListener('keydown', keep_keys, true);
				return;
			}
			const focused = document.activeElement;
			if (focused === null || focused === document.body || pane.element.contains(focused)) {
				sink.hidden = false;
				sink.focus({ preventScroll: true });
			}
		};
		document.addEventListener('keydown', keep_keys, true);
		void whole.then(() => {
			document.removeEventListener('keydown', keep_keys, true);
			if (this.#keys_wait_for === pane) this.#keys_wait_for = null;
			if (this.#active_pane !== pane || pane.element.hidden || document.activeElement !== sink) return;
			if (pane.session.whole() === null) this.#type_held_keys(pane);
		});
	}

	#type_held_keys(pane: EditorPane): void {
		const sink = this.#key_sink;
		const typed = sink?.value ?? '';
		if (sink !== null) sink.value = '';
		// Given the keyboard before a pane just put in the host is styled, WebKit styled every pane
		// again (some 1.6 s beside a 1 MB note, at each note opened): the styles are brought up to
		// date first, as the frame would bring them, and the focus then only restyles what it changes.
		if (typeof getComputedStyle === 'function') void getComputedStyle(pane.element).display;
		pane.session.focus();
		if (typed !== '') pane.session.type_text(typed);
	}

	async open_buffer(note: OpenNote, mode: OpenMode = 'reuse_cache', view_state: EditorViewState | null = null) {
		this.#active_note = note;
		if (this.#host_root === null) return;
		const token = ++this.#open_token;
		const key = this.#key(note.meta.path);
		if (this.#active_pane !== null && this.#active_pane.key !== key) this.hold_keys();
		const cached = this.#cache.get(key);
		if (cached !== undefined) {
			if (mode === 'fresh') {
				cached.is_large = is_large_document(note.markdown);
				cached.session.set_markdown(note.markdown);
				cached.session.mark_clean();
				this.#activate_now(cached, view_state, cached.element.hidden ? 'restore' : 'keep');
			} else {
				// A hidden pane stays laid out, a large one too: it shows in the switch's own frame.
				this.#activate_now(cached, view_state, 'restore');
			}
			return;
		}
		try {
			// A long note's pane is made of its first screen: as quick to show as a short one's.
			const pane = await this.#acquire_pane(note);
			if (token !== this.#open_token || this.#host_root === null) {
				this.#destroy_now(pane);
				return;
			}
			this.#destroy_deferred(this.#cache.add(pane));
			this.#activate_now(pane, view_state, 'restore');
		} catch (failure) {
			log.error('Editor buffer open failed', { error: failure });
		}
	}

	close_buffer(note_path: string): void {
		const pane = this.#cache.remove(this.#key(note_path));
		if (pane === null) return;
		if (this.#active_pane === pane) this.#active_pane = null;
		this.#destroy_deferred([pane]);
	}

	rename_buffer(old_path: string, new_path: string): void {
		const old_key = this.#key(old_path);
		const pane = this.#cache.get(old_key);
		if (pane !== undefined) {
			pane.identity.note_id = new_path;
			pane.identity.note_path = new_path;
			const displaced = this.#cache.rekey(old_key, this.#key(new_path));
			if (displaced !== null && displaced !== pane) {
				if (this.#active_pane === displaced) this.#active_pane = null;
				this.#destroy_deferred([displaced]);
			}
			pane.session.rename_buffer(old_path, new_path);
		}
		const note = this.#active_note;
		if (note !== null && note.meta.path === old_path) {
			const title = note_title(new_path);
			this.#active_note = { ...note, meta: { ...note.meta, id: new_path, path: new_path, name: title, title } };
		}
	}

	flush(): MarkdownFlush | null {
		return this.#active_pane === null ? null : this.#flush(this.#active_pane);
	}

	flush_pane(note_path: string): MarkdownFlush | null {
		const pane = this.#cache.get(this.#key(note_path));
		return pane === undefined ? null : this.#flush(pane);
	}

	/** Without a revision the pane's current document counts as saved. */
	mark_clean(note_path: string, revision?: number): void {
		this.#cache.get(this.#key(note_path))?.session.mark_clean(revision);
	}

	/** Rewrites the image sources of a note's pane and flushes it; null when nothing changed or no pane holds it. */
	rewrite_image_sources(note_path: string, rewrite: (source: string) => string | null): MarkdownFlush | null {
		const pane = this.#cache.get(this.#key(note_path));
		if (pane === undefined || !pane.session.rewrite_image_sources(rewrite)) return null;
		return this.#flush(pane);
	}

	insert_text(markdown: string): void {
		this.#active_pane?.session.insert_text_at_cursor(markdown);
	}

	/** Undo or redo in the note on screen; false when no note is. */
	run_history(step: HistoryStep): boolean {
		if (this.#active_pane === null) return false;
		this.#active_pane.session.run_history(step);
		return true;
	}

	reset_table_column_widths(position: number): void {
		this.#active_pane?.session.reset_table_column_widths(position);
	}

	/** The pane on screen scrolls itself. */
	get_scroll_position(): ScrollPosition {
		const pane = this.#active_pane?.element;
		if (pane === undefined) return { scroll_top: 0, scroll_left: 0 };
		return { scroll_top: pane.scrollTop, scroll_left: pane.scrollLeft };
	}

	set_scroll_position({ scroll_top, scroll_left }: ScrollPosition): void {
		const pane = this.#active_pane?.element;
		if (pane === undefined) return;
		this.#next_frame(() => {
			pane.scrollTop = scroll_top;
			pane.scrollLeft = scroll_left;
		});
	}

	restore_cursor(cursor: StoredCursor | null): void {
		if (cursor === null || typeof cursor.anchor !== 'number') return;
		const { anchor } = cursor;
		const head = typeof cursor.head === 'number' ? cursor.head : anchor;
		this.#next_frame(() => this.#active_pane?.session.set_selection(anchor, head));
	}

	get_code_block_heights(): CodeBlockHeight[] {
		return this.#active_pane?.session.get_code_block_heights() ?? [];
	}

	/** Lets the shown note be written in short slices before a flush; null when a flush now is quick. */
	settle(): Promise<void> | null {
		return this.#active_pane?.session.settle() ?? null;
	}

	/** Milliseconds since the shown note's document last changed; null when it has not. */
	ms_since_last_edit(): number | null {
		return this.#active_pane?.session.ms_since_last_edit() ?? null;
	}

	restore_view_state(view_state: EditorViewState): void {
		this.#active_pane?.session.restore_view_state(view_state);
	}

	focus(): void {
		const pane = this.#active_pane;
		if (pane !== null) this.#give_keys_to(pane);
	}

	update_find_state(query: string, selected_index: number): void {
		this.#find = { query, selected_index };
		const pane = this.#active_pane;
		if (pane === null) return;
		pane.find = this.#find;
		pane.session.update_find_state(query, selected_index);
	}

	list_headings(): { note_path: string | null; headings: HeadingEntry[] } {
		const pane = this.#active_pane;
		if (pane === null) return { note_path: null, headings: [] };
		return { note_path: pane.identity.note_path, headings: pane.session.list_headings() };
	}

	reveal_heading(target: HeadingTarget): void {
		this.#active_pane?.session.reveal_heading(target);
	}

	set_bullet_marker(marker: unknown): void {
		const normalised = normalise_bullet_marker(marker);
		if (normalised === this.#bullet_marker) return;
		this.#bullet_marker = normalised;
		for (const pane of this.#cache.values()) pane.session.set_bullet_marker(normalised);
	}

	#key(note_path: string): string {
		return pane_key(this.#vault_store.vault?.id ?? null, note_path);
	}

	#flush(pane: EditorPane): MarkdownFlush {
		const { markdown, revision } = pane.session.capture_markdown();
		const note_id = pane.identity.note_id;
		if (pane === this.#active_pane) this.#editor_store.set_markdown(note_id, markdown);
		return { note_id, markdown, revision };
	}

	async #create_pane(note: OpenNote, tree: Promise<MarkdownTree | null> | null = null): Promise<EditorPane> {
		const element = document.createElement('div');
		element.className = PANE_CLASS;
		const identity: PaneIdentity = { note_id: note.meta.id, note_path: note.meta.path };
		const session = await this.#port.start_session({
			root: element,
			initial_markdown: note.markdown,
			note_path: note.meta.path,
			vault_id: this.#vault_store.vault?.id ?? null,
			bullet_marker: this.#bullet_marker,
			events: this.#pane_events(identity),
			...(opens_first_screen_first(note.markdown) ? { first_screen_chars: FIRST_SCREEN_CHARS } : {}),
			...(tree === null ? {} : { tree })
		});
		return {
			key: this.#key(note.meta.path),
			identity,
			element,
			session,
			is_large: is_large_document(note.markdown),
			find: { query: '', selected_index: 0 },
			can_evict: () => !session.holds_unsaved_input()
		};
	}

	#pane_events(identity: PaneIdentity): EditorSessionEvents {
		// Only the pane on screen speaks for the open note.
		const active = () => this.#active_pane?.identity === identity;
		const store = this.#editor_store;
		return {
			on_markdown_change: (markdown) => {
				if (active()) store.set_markdown(identity.note_id, markdown);
			},
			on_dirty_state_change: (is_dirty) => {
				if (active()) store.set_dirty(identity.note_id, is_dirty);
			},
			on_cursor_change: (cursor) => {
				if (active()) store.set_cursor(identity.note_id, cursor);
			},
			on_code_block_heights_change: (heights) => {
				if (!active()) return;
				const tab = this.#tab_store.active_tab;
				if (tab !== null && tab.note_path === identity.note_path) {
					this.#tab_store.patch_snapshot(tab.id, { code_block_heights: heights });
				}
			},
			on_internal_link_click: (raw_path, base_note_path) => {
				if (active()) this.#callbacks.on_internal_link_click(raw_path, base_note_path);
			},
			on_external_link_click: (url) => {
				if (active()) this.#callbacks.on_external_link_click(url);
			},
			on_image_paste_requested: (image) => {
				if (active()) this.#callbacks.on_image_paste_requested(identity.note_id, identity.note_path, image);
			},
			on_image_paste_failed: (error) => {
				if (active()) this.#callbacks.on_image_paste_failed(error);
			},
			on_reveal_file: (path) => {
				if (active()) this.#callbacks.on_reveal_file(path);
			},
			on_table_widths_reset_requested: (position) => {
				if (active()) this.#callbacks.on_table_widths_reset_requested(position);
			}
		};
	}

	/**
	 * Makes the pane the active one and hides the previous one at once, large or not: a hidden pane
	 * stays laid out (`PaneStack`), so hiding it costs the switch nothing.
	 */
	#take_over(pane: EditorPane): void {
		this.#destroy_deferred(this.#cache.touch(pane.key));
		const previous = this.#active_pane;
		this.#active_pane = pane;
		if (previous !== null && previous !== pane) this.#hide(previous);
	}

	#activate_now(pane: EditorPane, view_state: EditorViewState | null, scroll: ScrollMode): void {
		if (this.#host_root === null) return;
		this.#take_over(pane);
		this.#reveal(pane, view_state, scroll);
		this.#op_store.reset(EDITOR_PANE_SWITCH_OP);
	}

	#reveal(pane: EditorPane, view_state: EditorViewState | null, scroll: ScrollMode): void {
		this.#stack?.add(pane.element);
		this.#stack?.show(pane.element);
		if (view_state !== null && (view_state.cursor !== null || view_state.code_block_heights.length > 0)) {
			pane.session.restore_view_state(view_state);
		}
		// Focusing lays the page out: it waits for the rest of this switch's changes to the page (the
		// tab bar's, the status bar's), so that the switch's frame lays it out once, not twice. It
		// is still this task's, so no key pressed meanwhile misses the editor.
		queueMicrotask(() => {
			// A dialog opened while the pane was loading keeps the keyboard, and so does a field
			// (the find bar's) that took it from the keys held for the switch.
			if (this.#active_pane !== pane || pane.element.hidden || focus_is_in_dialog()) return;
			const taken_by = this.#keys_taken_by;
			this.#keys_taken_by = null;
			if (taken_by !== null && document.activeElement === taken_by && !this.#host_root?.contains(taken_by)) return;
			this.#give_keys_to(pane);
		});
		// A pane that comes back keeps its own scroll position rather than jumping to a match.
		const find = this.#find;
		if (pane.find.query !== find.query || pane.find.selected_index !== find.selected_index) {
			pane.find = find;
			pane.session.update_find_state(find.query, find.selected_index, false);
		}
		if (scroll === 'restore' && view_state !== null) this.set_scroll_position(view_state);
	}

	#destroy_all_now(): void {
		this.#active_pane = null;
		for (const pane of this.#cache.drain()) this.#destroy_now(pane);
	}

	#hide(pane: EditorPane): void {
		if (this.#stack === null) pane.element.hidden = true;
		else this.#stack.hide(pane.element);
	}

	#destroy_now(pane: EditorPane): void {
		if (this.#stack === null) pane.element.remove();
		else this.#stack.remove(pane.element);
		try {
			pane.session.destroy();
		} catch (failure) {
			log.error('Editor teardown failed', { error: failure });
		}
	}

	#destroy_deferred(panes: readonly EditorPane[]): void {
		for (const pane of panes) {
			if (this.#active_pane === pane) this.#active_pane = null;
			this.#hide(pane);
			void this.#wait_for_idle().then(() => this.#destroy_now(pane));
		}
	}
}
