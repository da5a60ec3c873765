import {
	Editor,
	defaultValueCtx,
	editorStateCtx,
	editorViewCtx,
	editorViewOptionsCtx,
	parserCtx,
	remarkStringifyOptionsCtx,
	rootCtx,
	serializerCtx
} from '@milkdown/core';
import type { Ctx } from '@milkdown/ctx';
import { historyProviderPlugin } from '@milkdown/plugin-history';
import { redo, undo } from '@milkdown/prose/history';
import type { Node } from '@milkdown/prose/model';
import { slice_to_insert } from '../images/image_block';
import { Selection, TextSelection, type EditorState, type Transaction } from '@milkdown/prose/state';
import type { EditorView } from '@milkdown/prose/view';
import { create_logger } from '$shared/logger';
import { next_task, sleep, wait_for_idle } from '$shared/timing';
import { code_block_ui_key, type CodeBlockUiMeta } from '../code_block/code_block_ui';
import type {
	BulletMarker,
	CodeBlockHeight,
	CursorInfo,
	EditorPortOptions,
	EditorSession,
	EditorSessionEvents,
	EditorViewState,
	HeadingEntry,
	HeadingTarget,
	HistoryStep,
	MarkdownTree,
	NoteImage,
	SessionStartArgs
} from '../editor_types';
import { is_large_document } from '../large_document';
import { dirty_state_key, mark_clean_meta } from '../plugins/dirty_state';
import { editor_context_key, type EditorContextMeta } from '../plugins/editor_context';
import { find_highlight_key, type FindMeta } from '../plugins/find_highlight';
import { mark_loaded_content } from '../plugins/loaded_content';
import { full_scan_meta } from '../plugins/wiki_link';
import { ZERO_WIDTH_SPACE } from '../plugins/wiki_link_syntax';
import { file_form_of, type FileForm, to_file_form } from './file_form';
import { find_heading } from './headings';
import { escaped_text } from './commonmark_fixes';
import { BlockWriter } from './block_writer';
import { source_spans_of } from './source_spans';
import { writing_references } from './reference_links';
import { write_from_source, type ListMarkers, type SourceBase } from './source_writer';
import { first_screen_end } from './first_screen';
import type { ParsedDocuments } from './parsed_documents';
import { document_of_tree } from './tree_document';
import { build_plugin_list, type PluginList } from './plugin_list';
import { reset_widths_at } from '../table/tables';
import '../styles/editor_content.css';

const log = create_logger('milkdown_adapter');

export const SERIALISE_DELAY_MS = 200;
// How long a large note stands unchanged before its blocks are written ahead.
const WRITE_AHEAD_QUIET_MS = 400;
// Writing ahead goes in slices of about this long: a keystroke waits for no more.
const WRITE_AHEAD_SLICE_MS = 8;
const KEPT_CAPTURES = 16;
// Longer than the loading cover takes to fade out once its pane is shown.
const COVER_GONE_MS = 250;
// The framework's error for a view that is gone; the editor was destroyed meanwhile.
const VIEW_GONE = 'Context "editorView" not found';

interface Capture {
	doc: Node;
	markdown: string;
	/** What the next write after returning to this document starts from. */
	base: WriteBase | null;
}

/** A text and the document it was read from or written from; its spans are found when first needed. */
interface WriteBase {
	text: string;
	doc: Node;
	source: SourceBase | null;
}

const BOM = '\ufeff';

const without_bom = (text: string) => (text.startsWith(BOM) ? text.slice(BOM.length) : text);

/** The base of a document just read from a text. */
function base_read_from(markdown: string, doc: Node): WriteBase {
	const text = without_bom(markdown);
	const spans = source_spans_of(doc);
	const blocks: Node[] = [];
	doc.forEach((block) => blocks.push(block));
	return { text, doc, source: spans === null ? null : { text, blocks, spans } };
}

function is_view_gone(failure: unknown): boolean {
	return failure instanceof Error && failure.message.includes(VIEW_GONE);
}

/** A transaction that would change nothing at all: it never reaches the view. */
function changes_nothing(tr: Transaction, view: EditorView): boolean {
	const meta = (tr as unknown as { meta: Record<string, unknown> }).meta;
	return (
		tr.steps.length === 0 &&
		(!tr.selectionSet || tr.selection.eq(view.state.selection)) &&
		!tr.storedMarksSet &&
		!tr.scrolledIntoView &&
		Object.keys(meta).length === 0
	);
}

/** A transaction that empties the undo history: nothing before it can be undone or redone. */
function history_reset(state: EditorState): Transaction | null {
	const key = historyProviderPlugin.key();
	const empty: unknown = key?.get(state)?.spec.state?.init({}, state);
	return key === undefined || empty === undefined ? null : state.tr.setMeta(key, { historyState: empty });
}

function clamp(value: number, size: number): number {
	return Math.max(0, Math.min(size, Math.trunc(value)));
}

/** After the next frame has been painted; at once where the page paints no frames. */
function next_paint(): Promise<void> {
	if (typeof requestAnimationFrame !== 'function') return Promise.resolve();
	return new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
}

function selection_in(doc: Node, anchor: number, head: number): Selection {
	const size = doc.content.size;
	const $anchor = doc.resolve(clamp(anchor, size));
	const $head = doc.resolve(clamp(head, size));
	if ($anchor.parent.inlineContent && $head.parent.inlineContent) return new TextSelection($anchor, $head);
	return Selection.near($head);
}

/**
 * One live editor. Its Markdown stays byte for byte what it was given until the document changes;
 * a document equal to the one last marked saved reads back as the text that was saved.
 */
export class MilkdownEditorSession implements EditorSession {
	readonly #root: HTMLElement;
	readonly #events: EditorSessionEvents;
	readonly #options: EditorPortOptions;
	readonly #vault_id: string | null;
	readonly #documents: ParsedDocuments | null;
	#editor: Editor | null = null;
	#view: EditorView | null = null;
	#plugins: PluginList | null = null;
	#stringify_options: Record<string, unknown> = {};

	#markdown: string;
	#note_path: string;
	#is_large: boolean;
	#file_form: FileForm;
	#last_serialised_doc: Node | null = null;
	#clean: Capture | null = null;
	#base: WriteBase | null = null;
	#captures = new Map<number, Capture>();
	#next_revision = 1;
	#timer: ReturnType<typeof setTimeout> | null = null;
	#last_dirty = false;
	// Heights asked for while the first screen shows: they wait for the whole note.
	#asked_heights: CodeBlockHeight[] | null = null;
	#bullet: BulletMarker;
	#blocks = new BlockWriter();
	#writing_ahead = false;
	#settling: Promise<void> | null = null;
	#last_change_ms: number | null = null;
	#destroyed = false;
	// While only the first screen of the note is shown: read-only, and the note's own text stands.
	#first_screen_end: number;
	#loading = false;
	#load_token = 0;
	#loaded: Promise<void> = Promise.resolve();
	#after_load: (() => void)[] = [];
	#whole_parse: AbortController | null = null;
	readonly #reading: boolean;

	constructor(args: SessionStartArgs, options: EditorPortOptions, documents: ParsedDocuments | null = null) {
		this.#root = args.root;
		this.#events = args.events;
		this.#options = options;
		this.#documents = documents;
		this.#vault_id = args.vault_id;
		this.#markdown = args.initial_markdown;
		this.#note_path = args.note_path;
		this.#is_large = is_large_document(args.initial_markdown);
		this.#file_form = file_form_of(args.initial_markdown);
		this.#bullet = args.bullet_marker;
		this.#reading = args.reading === true;
		const chars = args.first_screen_chars;
		this.#first_screen_end =
			chars === undefined ? args.initial_markdown.length : first_screen_end(args.initial_markdown, chars);
		this.#loading = this.#first_screen_end < args.initial_markdown.length;
	}

	/** Settles once the whole note is in the editor. */
	get loaded(): Promise<void> {
		return this.#loaded;
	}

	/** The live view, for the tests and the print page; null before creation and after destroy. */
	get editor_view(): EditorView | null {
		return this.#view;
	}

	async create(): Promise<void> {
		// The whole note is read off the page's thread while its first screen is built and painted.
		const whole_tree = this.#loading ? this.#parse_whole_tree() : null;
		const plugins = build_plugin_list({
			options: this.#options,
			events: this.#events,
			vault_id: this.#vault_id,
			note_path: () => this.#note_path,
			initial_note_path: this.#note_path,
			reading: this.#reading,
			on_dirty_state_change: (is_dirty) => this.#report_dirty(is_dirty),
			on_document_change: () => this.#schedule_serialisation(),
			on_code_block_heights_change: (heights) => {
				// The first screen holds only some of the note's code blocks: its heights are not the note's.
				if (!this.#loading) this.#events.on_code_block_heights_change?.(heights);
			},
			on_cursor_change: this.#cursor_reports()
		});
		this.#plugins = plugins;
		const session = this;
		// A large note shows its first screen first; it is not kept whole.
		const memo = this.#loading || this.#is_large ? null : this.#documents;
		const parsed = memo?.take(this.#vault_id, this.#note_path, this.#markdown) ?? null;
		const editor = Editor.make()
			.config((ctx) => {
				ctx.set(rootCtx, this.#root);
				ctx.set(
					defaultValueCtx,
					parsed === null ? this.#markdown.slice(0, this.#first_screen_end) : { type: 'json', value: parsed }
				);
				ctx.update(editorViewOptionsCtx, (previous) => ({
					...previous,
					editable: () => !this.#loading && !this.#reading,
					dispatchTransaction(this: EditorView, tr: Transaction) {
						if (changes_nothing(tr, this)) return;
						// Nothing changes the first screen: the whole note replaces it.
						if (session.#loading && tr.docChanged) return;
						this.updateState(this.state.apply(tr));
					}
				}));
				// Kept, so that a new bullet marker reaches the serializer without a new editor.
				const defaults = ctx.get(remarkStringifyOptionsCtx);
				session.#stringify_options = {
					...defaults,
					handlers: { ...defaults.handlers, text: escaped_text },
					bullet: this.#bullet
				};
				ctx.set(remarkStringifyOptionsCtx, session.#stringify_options);
				plugins.configure(ctx);
			})
			.use(plugins.plugins);
		this.#editor = editor;
		await editor.create();
		if (this.#destroyed) {
			await editor.destroy();
			return;
		}
		const view = this.#with_ctx((ctx) => ctx.get(editorViewCtx), 'Editor doc lookup failed');
		if (view === null) {
			this.#cancel_whole_parse();
			return;
		}
		this.#view = view;
		this.#last_serialised_doc = view.state.doc;
		this.#base = base_read_from(this.#markdown, view.state.doc);
		this.#clean = { doc: view.state.doc, markdown: this.#markdown, base: this.#base };
		if (memo !== null && parsed === null) {
			const doc = this.#with_ctx((ctx) => ctx.get(editorStateCtx).doc, 'Editor doc lookup failed');
			if (doc !== null) memo.keep(this.#vault_id, this.#note_path, this.#markdown, doc);
		}
		if (this.#loading) {
			this.#loaded = this.#load_whole(++this.#load_token, whole_tree);
			return;
		}
		if (!this.#is_large) this.#scan_wiki_links(this.#markdown);
	}

	/**
	 * The caret and the counts of the note once it is whole: those of its first screen are not the
	 * note's. The load's end reports them.
	 */
	#cursor_reports(): ((cursor: CursorInfo) => void) | undefined {
		const report = this.#events.on_cursor_change;
		if (report === undefined) return undefined;
		return (cursor) => {
			if (!this.#loading) report(cursor);
		};
	}

	/** The whole note's syntax tree, read off the page's thread; null where it cannot be. */
	#parse_whole_tree(): Promise<MarkdownTree | null> | null {
		const parse = this.#options.parse_markdown_tree;
		if (parse === undefined) return null;
		const markdown = this.#markdown;
		const whole_parse = new AbortController();
		this.#whole_parse = whole_parse;
		return Promise.resolve()
			.then(() => parse(markdown, whole_parse.signal))
			.catch((failure: unknown) => {
				if (!whole_parse.signal.aborted) log.warn('Markdown parse worker failed', { error: failure });
				return null;
			});
	}

	#cancel_whole_parse(): void {
		this.#whole_parse?.abort();
		this.#whole_parse = null;
	}

	/**
	 * Replaces the first screen with the whole note once that screen has been painted: read from
	 * the tree parsed off the page's thread, or else parsed here.
	 */
	async #load_whole(token: number, whole_tree: Promise<MarkdownTree | null> | null): Promise<void> {
		// A frame painted with the pane in the page, then the cover over a loading pane has faded
		// out: what is left of reading the note holds the page, and the user reads the first
		// screen meanwhile.
		do await next_paint();
		while (!this.#root.isConnected && !this.#destroyed && token === this.#load_token);
		await sleep(COVER_GONE_MS);
		const tree = await whole_tree;
		await next_paint();
		const view = this.#view;
		if (token !== this.#load_token || this.#destroyed || view === null) return;
		const first = view.state.doc;
		const markdown = this.#markdown;
		const doc = this.#with_ctx(
			(ctx) => (tree === null ? ctx.get(parserCtx)(markdown) : document_of_tree(ctx, tree, markdown)),
			'Editor doc lookup failed'
		);
		// A note that cannot be read whole stays read-only: an edit would save the first screen alone.
		if (doc === null || token !== this.#load_token || this.#destroyed) return;
		const { anchor, head } = view.state.selection;
		const tr = view.state.tr.replaceWith(0, first.content.size, doc.content).setMeta('addToHistory', false);
		tr.setSelection(selection_in(tr.doc, anchor, head));
		this.#loading = false;
		try {
			view.dispatch(mark_clean_meta(mark_loaded_content(tr)));
		} catch (failure) {
			this.#loading = true;
			log.error('Editor action failed', { error: failure });
			return;
		}
		const whole = view.state.doc;
		this.#last_serialised_doc = whole;
		this.#base = base_read_from(this.#markdown, whole);
		this.#clean = { doc: whole, markdown: this.#markdown, base: this.#base };
		for (const captured of this.#captures.values()) if (captured.doc === first) captured.doc = whole;
		if (!this.#is_large) this.#scan_wiki_links(this.#markdown);
		const queued = this.#after_load;
		this.#after_load = [];
		for (const work of queued) work();
		this.#plugins?.cursor_tracker?.report();
	}

	/** Runs work that needs the whole note now, or once it is loaded. */
	#when_loaded(work: () => void): void {
		if (this.#loading) this.#after_load.push(work);
		else work();
	}

	destroy(): void {
		if (this.#destroyed) return;
		this.#destroyed = true;
		this.#cancel_timer();
		this.#cancel_whole_parse();
		const editor = this.#editor;
		this.#view = null;
		this.#editor = null;
		editor?.destroy().catch((failure: unknown) => {
			if (!is_view_gone(failure)) log.error('Editor action failed', { error: failure });
		});
	}

	set_markdown(markdown: string): void {
		this.#act((view, ctx) => {
			this.#load_token += 1;
			this.#after_load = [];
			this.#asked_heights = null;
			this.#cancel_whole_parse();
			this.#is_large = is_large_document(markdown);
			this.#file_form = file_form_of(markdown);
			this.#markdown = markdown;
			this.#captures.clear();
			this.#cancel_timer();
			let doc: Node;
			try {
				doc = ctx.get(parserCtx)(markdown);
			} catch (failure) {
				log.error('Editor doc lookup failed', { error: failure });
				return;
			}
			this.#loading = false;
			// The replaced text is gone for good: undo must not bring it back as an edit that autosave writes.
			const tr = view.state.tr.replaceWith(0, view.state.doc.content.size, doc.content);
			view.dispatch(mark_loaded_content(tr.setMeta('addToHistory', false)));
			const reset = history_reset(view.state);
			if (reset !== null) view.dispatch(reset);
			this.#last_serialised_doc = view.state.doc;
			this.#base = base_read_from(markdown, view.state.doc);
			if (!this.#is_large) this.#scan_wiki_links(markdown);
		});
	}

	get_markdown(): string {
		return this.#serialise();
	}

	capture_markdown(): { markdown: string; revision: number } {
		const markdown = this.#serialise();
		const revision = this.#next_revision++;
		const doc = this.#last_serialised_doc;
		if (doc !== null) {
			this.#captures.set(revision, { doc, markdown, base: this.#base });
			for (const kept of this.#captures.keys()) {
				if (this.#captures.size <= KEPT_CAPTURES) break;
				this.#captures.delete(kept);
			}
		}
		return { markdown, revision };
	}

	set_code_block_heights(heights: CodeBlockHeight[]): void {
		this.#asked_heights = [...heights];
		this.#when_loaded(() => this.#apply_heights());
	}

	/** The heights asked for, while they wait; else what the code blocks store (none: empty). */
	get_code_block_heights(): CodeBlockHeight[] {
		if (this.#asked_heights !== null) return [...this.#asked_heights];
		const stored = this.#view === null ? undefined : code_block_ui_key.getState(this.#view.state)?.values;
		return stored === undefined || stored.every((height) => height === null) ? [] : [...stored];
	}

	restore_view_state(view_state: EditorViewState): void {
		this.#asked_heights = [...(view_state.code_block_heights ?? [])];
		this.#when_loaded(() => this.#restore_view_state(view_state));
	}

	#restore_view_state(view_state: EditorViewState): void {
		this.#apply_heights();
		const cursor = view_state.cursor;
		if (cursor === null || typeof cursor.anchor !== 'number') return;
		this.#act((view) => {
			view.dispatch(view.state.tr.setSelection(this.#selection_at(view, cursor.anchor, cursor.head ?? cursor.anchor)));
		});
	}

	rewrite_image_sources(rewrite: (source: string) => string | null): boolean {
		let changed = false;
		this.#act((view) => {
			const tr = view.state.tr;
			view.state.doc.descendants((node, pos) => {
				if (node.type.name !== 'image' && node.type.name !== 'image-block') return true;
				const source = node.attrs.src;
				const moved = typeof source === 'string' && source !== '' ? rewrite(source) : null;
				if (moved !== null) tr.setNodeAttribute(pos, 'src', moved);
				return false;
			});
			changed = tr.docChanged;
			// Part of a save: an undo must not take the note's links back to where they no longer point.
			if (changed) view.dispatch(tr.setMeta('addToHistory', false));
		});
		return changed;
	}

	images(): NoteImage[] {
		const view = this.#view;
		if (view === null) return [];
		const found: NoteImage[] = [];
		view.state.doc.descendants((node, pos) => {
			if (node.type.name !== 'image' && node.type.name !== 'image-block') return true;
			const source = node.attrs.src;
			const element = view.nodeDOM(pos);
			if (typeof source === 'string' && source !== '') {
				found.push({ source, element: element instanceof HTMLElement ? element : null });
			}
			return false;
		});
		return found;
	}

	insert_text_at_cursor(markdown: string): void {
		this.#when_loaded(() => this.#insert_text_at_cursor(markdown));
	}

	#insert_text_at_cursor(markdown: string): void {
		this.#act((view, ctx) => {
			try {
				const doc = ctx.get(parserCtx)(markdown);
				view.dispatch(view.state.tr.replaceSelection(slice_to_insert(doc)).scrollIntoView());
			} catch (failure) {
				log.error('Failed to insert markdown at cursor', { error: failure });
				view.dispatch(view.state.tr.insertText(markdown).scrollIntoView());
			}
			view.focus();
		});
	}

	type_text(text: string): void {
		this.#when_loaded(() => this.#act((view) => view.dispatch(view.state.tr.insertText(text).scrollIntoView())));
	}

	/** Steps the editor's own history, as its keys do. */
	run_history(step: HistoryStep): void {
		if (this.#loading) return;
		this.#act((view) => {
			(step === 'undo' ? undo : redo)(view.state, view.dispatch);
			view.focus();
		});
	}

	reset_table_column_widths(position: number): void {
		if (this.#loading) return;
		this.#act((view) => reset_widths_at(view, position));
	}

	set_selection(anchor: number, head: number): void {
		this.#when_loaded(() => this.#set_selection(anchor, head));
	}

	#set_selection(anchor: number, head: number): void {
		this.#act((view) => {
			view.dispatch(view.state.tr.setSelection(this.#selection_at(view, anchor, head)));
			view.focus();
		});
	}

	list_headings(): HeadingEntry[] {
		const view = this.#view;
		if (view === null) return [];
		const headings: HeadingEntry[] = [];
		view.state.doc.forEach((node, pos) => {
			if (node.type.name !== 'heading') return;
			const level = typeof node.attrs.level === 'number' ? node.attrs.level : 1;
			headings.push({ index: headings.length, pos, level, text: node.textContent.replaceAll(ZERO_WIDTH_SPACE, '') });
		});
		return headings;
	}

	reveal_heading(target: HeadingTarget): void {
		this.#when_loaded(() => this.#reveal_heading(target));
	}

	#reveal_heading(target: HeadingTarget): void {
		const heading = find_heading(this.list_headings(), target);
		if (heading === null) return;
		this.#act((view) => {
			view.dispatch(view.state.tr.setSelection(TextSelection.near(view.state.doc.resolve(heading.pos + 1))));
			view.focus();
			const element = view.nodeDOM(heading.pos);
			if (element instanceof Element) element.scrollIntoView?.({ behavior: 'smooth', block: 'start' });
		});
	}

	mark_clean(revision?: number): void {
		this.#act((view) => {
			if (revision === undefined) {
				const markdown = this.#serialise();
				view.dispatch(mark_clean_meta(view.state.tr));
				this.#clean = { doc: view.state.doc, markdown, base: this.#base };
			} else {
				const captured = this.#captures.get(revision);
				// A revision of content replaced since (a reload) marks nothing.
				if (captured !== undefined) {
					view.dispatch(mark_clean_meta(view.state.tr, captured.doc));
					this.#clean = captured;
					for (const kept of [...this.#captures.keys()]) if (kept <= revision) this.#captures.delete(kept);
				}
			}
			// The caller may have marked its record clean already: it hears what is true now.
			this.#report_dirty(dirty_state_key.getState(view.state)?.is_dirty ?? false, true);
		});
	}

	is_dirty(): boolean {
		return this.#last_dirty;
	}

	ms_since_last_edit(): number | null {
		return this.#last_change_ms === null ? null : performance.now() - this.#last_change_ms;
	}

	holds_unsaved_input(): boolean {
		return this.#root.querySelector('.html-block[data-unsaved]') !== null;
	}

	set_bullet_marker(marker: BulletMarker): void {
		if (marker === this.#bullet) return;
		this.#bullet = marker;
		this.#stringify_options.bullet = marker;
		this.#blocks.clear();
		this.#last_serialised_doc = null;
	}

	rename_buffer(old_path: string, new_path: string): void {
		if (old_path === new_path || this.#note_path !== old_path) return;
		this.#note_path = new_path;
		this.#act((view) => {
			const meta: EditorContextMeta = { action: 'update', note_path: new_path };
			view.dispatch(view.state.tr.setMeta(editor_context_key, meta));
		});
	}

	focus(): void {
		this.#act((view) => {
			view.focus();
			this.#plugins?.cursor_tracker?.report();
		});
	}

	update_find_state(query: string, selected_index: number, reveal = true): void {
		this.#act((view) => {
			view.dispatch(view.state.tr.setMeta(find_highlight_key, { query, selected_index } satisfies FindMeta));
			if (query === '' || !reveal) return;
			const match = find_highlight_key.getState(view.state)?.match_positions[selected_index];
			if (match === undefined) return;
			const { node } = view.domAtPos(match.from);
			const element = node.nodeType === 3 ? node.parentElement : (node as Element);
			element?.scrollIntoView?.({ behavior: 'smooth', block: 'center' });
		});
	}

	#selection_at(view: EditorView, anchor: number, head: number): Selection {
		return selection_in(view.state.doc, anchor, head);
	}

	#apply_heights(): void {
		const heights = this.#asked_heights;
		if (heights === null) return;
		this.#asked_heights = null;
		this.#act((view) => {
			const meta: CodeBlockUiMeta = { kind: 'set_heights', heights };
			view.dispatch(view.state.tr.setMeta(code_block_ui_key, meta));
		});
	}

	/** Converts the wiki links of a freshly loaded text; the result still counts as that text. */
	#scan_wiki_links(loaded_markdown: string): void {
		const view = this.#view;
		if (view === null) return;
		view.dispatch(full_scan_meta(view.state.tr));
		const saved = dirty_state_key.getState(view.state)?.saved_doc;
		if (saved !== undefined && saved !== this.#clean?.doc)
			this.#clean = { doc: saved, markdown: loaded_markdown, base: this.#base };
	}

	#schedule_serialisation(): void {
		this.#last_change_ms = performance.now();
		if (this.#is_large) {
			// A note written from its own text writes only its changed blocks: nothing to write ahead.
			if (this.#base?.source == null) void this.#write_ahead();
			return;
		}
		this.#cancel_timer();
		this.#timer = setTimeout(() => {
			this.#timer = null;
			this.#serialise();
		}, SERIALISE_DELAY_MS);
	}

	/**
	 * A large document is serialised only on demand; its blocks are written ahead in small slices
	 * once the edits pause, so that the save after them writes only what changed since.
	 */
	async #write_ahead(): Promise<void> {
		if (this.#writing_ahead) return;
		this.#writing_ahead = true;
		try {
			for (;;) {
				// Only while the user pauses: a slice never stands between two keystrokes.
				for (
					let quiet = WRITE_AHEAD_QUIET_MS;
					quiet > 0;
					quiet = WRITE_AHEAD_QUIET_MS - (this.ms_since_last_edit() ?? WRITE_AHEAD_QUIET_MS)
				) {
					await sleep(quiet);
				}
				await wait_for_idle();
				if (!this.#write_slice()) return;
			}
		} catch (failure) {
			if (!is_view_gone(failure)) log.error('Markdown serialization failed', { error: failure });
		} finally {
			this.#writing_ahead = false;
		}
	}

	/** Writes blocks ahead for a slice of time; true while some remain. */
	#write_slice(): boolean {
		const view = this.#view;
		if (this.#destroyed || view === null) return false;
		const until = performance.now() + WRITE_AHEAD_SLICE_MS;
		return this.#blocks.write_ahead(view.state.doc, this.#write_raw, () => performance.now() < until);
	}

	/** Whether serialising now would write blocks: a large note edited since it was last written. */
	#needs_writing(): boolean {
		const view = this.#view;
		if (view === null || this.#destroyed || this.#loading || !this.#is_large) return false;
		if (this.#base?.source != null) return false;
		if (view.state.doc === this.#last_serialised_doc) return false;
		const dirty = dirty_state_key.getState(view.state);
		const clean = this.#clean;
		return !(dirty !== undefined && !dirty.is_dirty && clean !== null && dirty.saved_doc === clean.doc);
	}

	settle(): Promise<void> | null {
		if (this.#settling !== null) return this.#settling;
		try {
			if (!this.#needs_writing() || !this.#write_slice()) return null;
		} catch (failure) {
			if (!is_view_gone(failure)) log.error('Markdown serialization failed', { error: failure });
			return null;
		}
		const settling = this.#settle_rest().finally(() => {
			this.#settling = null;
		});
		this.#settling = settling;
		return settling;
	}

	/** The rest of the blocks, a slice per task, so that keystrokes and frames come between. */
	async #settle_rest(): Promise<void> {
		try {
			do await next_task();
			while (this.#needs_writing() && this.#write_slice());
		} catch (failure) {
			if (!is_view_gone(failure)) log.error('Markdown serialization failed', { error: failure });
		}
	}

	/** The serializer's own output for a document. */
	readonly #write_raw = (doc: Node): string => {
		const editor = this.#editor;
		if (editor === null) throw new Error(VIEW_GONE);
		return editor.action((ctx) => ctx.get(serializerCtx)(doc));
	};

	#cancel_timer(): void {
		if (this.#timer === null) return;
		clearTimeout(this.#timer);
		this.#timer = null;
	}

	#serialise(): string {
		this.#cancel_timer();
		const view = this.#view;
		if (view === null || this.#editor === null || this.#loading) return this.#markdown;
		const doc = view.state.doc;
		if (doc === this.#last_serialised_doc) return this.#markdown;
		let markdown: string;
		const dirty = dirty_state_key.getState(view.state);
		const clean = this.#clean;
		if (dirty !== undefined && !dirty.is_dirty && clean !== null && dirty.saved_doc === clean.doc) {
			markdown = clean.markdown;
			this.#base = clean.base;
		} else {
			try {
				markdown = this.#write(doc);
			} catch (failure) {
				log.error('Markdown serialization failed', { error: failure });
				return this.#markdown;
			}
		}
		this.#last_serialised_doc = doc;
		if (markdown !== this.#markdown) {
			this.#markdown = markdown;
			this.#events.on_markdown_change(markdown);
		}
		return this.#markdown;
	}

	/**
	 * The Markdown of an edited document: the text it was last read from or written as, with only
	 * the changed blocks written anew; the serializer's text of the whole document where that text's
	 * blocks cannot be told apart.
	 */
	#write(doc: Node): string {
		const source = this.#source_base();
		if (source === null) {
			const written = this.#blocks.write(doc, this.#write_raw);
			const markdown = to_file_form(written.replaceAll(ZERO_WIDTH_SPACE, ''), this.#file_form);
			this.#base = { text: without_bom(markdown), doc, source: null };
			return markdown;
		}
		const written = write_from_source(doc, source, {
			// The note's definitions stay in its text: its reference links may be written as references.
			serialise: (blocks, markers) =>
				writing_references(() => this.#write_blocks(doc.type.create(doc.attrs, blocks), markers)).replaceAll(
					ZERO_WIDTH_SPACE,
					''
				),
			bullet: this.#bullet,
			parse: (text) => this.#parse(text),
			line_end: this.#file_form.crlf ? '\r\n' : '\n'
		});
		this.#base = { text: written.text, doc, source: written.base };
		return this.#file_form.bom ? BOM + written.text : written.text;
	}

	/** The serializer's text of a document; with other list markers, written whole, as kept texts hold the session's. */
	#write_blocks(doc: Node, markers: ListMarkers = {}): string {
		const options = this.#stringify_options;
		const changed = Object.entries({ bullet: markers.bullet, bulletOrdered: markers.bullet_ordered }).filter(
			([key, value]) => value !== undefined && options[key] !== value
		);
		if (changed.length === 0) return this.#blocks.write(doc, this.#write_raw);
		const before = changed.map(([key]) => [key, options[key]] as const);
		for (const [key, value] of changed) options[key] = value;
		try {
			return this.#write_raw(doc);
		} finally {
			for (const [key, value] of before) options[key] = value;
		}
	}

	/** The base's blocks and their spans, found by reading its text again when they are not known. */
	#source_base(): SourceBase | null {
		const base = this.#base;
		if (base === null) return null;
		if (base.source === null) {
			const read = this.#parse(base.text);
			const spans = source_spans_of(read);
			if (spans === null) return null;
			const blocks: Node[] = [];
			read.forEach((block) => blocks.push(block));
			base.source = { text: base.text, blocks, spans };
		}
		return base.source;
	}

	#parse(text: string): Node {
		const editor = this.#editor;
		if (editor === null) throw new Error(VIEW_GONE);
		return editor.action((ctx) => ctx.get(parserCtx)(text));
	}

	/** The serializer's Markdown of a whole document (the current one by default), as a save of an edit writes it. */
	write_document(doc: Node | undefined = this.#view?.state.doc): string {
		if (this.#editor === null || doc === undefined || this.#loading) return this.#markdown;
		const written = this.#write_raw(doc);
		return to_file_form(written.replaceAll(ZERO_WIDTH_SPACE, ''), this.#file_form);
	}

	#report_dirty(is_dirty: boolean, always = false): void {
		if (!always && is_dirty === this.#last_dirty) return;
		this.#last_dirty = is_dirty;
		this.#events.on_dirty_state_change(is_dirty);
	}

	#with_ctx<T>(work: (ctx: Ctx) => T, message: string): T | null {
		const editor = this.#editor;
		if (editor === null) return null;
		try {
			return editor.action(work);
		} catch (failure) {
			if (!is_view_gone(failure)) log.error(message, { error: failure });
			return null;
		}
	}

	#act(work: (view: EditorView, ctx: Ctx) => void): void {
		const view = this.#view;
		if (view === null || this.#destroyed) return;
		this.#with_ctx((ctx) => work(view, ctx), 'Editor action failed');
	}
}

export { ParsedDocuments } from './parsed_documents';

export async function start_session(
	args: SessionStartArgs,
	options: EditorPortOptions,
	documents: ParsedDocuments | null = null
): Promise<EditorSession> {
	const session = new MilkdownEditorSession(args, options, documents);
	await session.create();
	return session;
}
