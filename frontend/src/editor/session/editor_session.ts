import {
	Editor,
	defaultValueCtx,
	editorStateCtx,
	editorStateOptionsCtx,
	editorViewCtx,
	editorViewOptionsCtx,
	parserCtx,
	rootCtx
} from '@milkdown/core';
import type { Ctx } from '@milkdown/ctx';
import { historyProviderPlugin } from '@milkdown/plugin-history';
import { redo, undo } from '@milkdown/prose/history';
import type { Node } from '@milkdown/prose/model';
import { slice_to_insert } from '../images/image_block';
import { TextSelection, type EditorState, type Transaction } from '@milkdown/prose/state';
import type { EditorView } from '@milkdown/prose/view';
import { create_logger } from '$shared/logger';
import { code_block_ui_key, type CodeBlockUiMeta } from '../code_block/code_block_ui';
import { highlighting_settled } from '../code_block/code_highlight';
import { languages_named_in, load_grammars } from '../code_block/grammars';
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
import { dirty_state_key } from '../plugins/dirty_state';
import { editor_context_key, type EditorContextMeta } from '../plugins/editor_context';
import { find_highlight_key, type FindMeta } from '../plugins/find_highlight';
import { mark_loaded_content } from '../plugins/loaded_content';
import { full_scan_meta } from '../plugins/wiki_link';
import { ZERO_WIDTH_SPACE } from '../plugins/wiki_link_syntax';
import { find_heading } from './headings';
import { is_view_gone, MarkdownWriter } from './markdown_writer';
import { FirstScreenLoad, type LoadingSession } from './first_screen_load';
import { selection_in } from './selections';
import type { ParsedDocuments } from './parsed_documents';
import { document_of_tree } from './tree_document';
import { build_plugin_list, type PluginList } from './plugin_list';
import { reset_widths_at } from '../table/tables';
import { type_ahead_text } from './typed_ahead';
import '../styles/editor_content.css';

const log = create_logger('milkdown_adapter');

// The first document of a session given its note's tree: the tree's document replaces it before
// the editor's state is made, so no text is parsed for it.
const TREE_PLACEHOLDER = { type: 'json', value: { type: 'doc' } } as const;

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

/** One live editor over a note's text; its Markdown is the writer's (`markdown_writer.ts`). */
export class MilkdownEditorSession implements EditorSession {
	readonly #root: HTMLElement;
	readonly #events: EditorSessionEvents;
	readonly #options: EditorPortOptions;
	readonly #vault_id: string | null;
	readonly #documents: ParsedDocuments | null;
	#editor: Editor | null = null;
	#view: EditorView | null = null;
	#plugins: PluginList | null = null;
	readonly #writer: MarkdownWriter;
	#note_path: string;
	#last_dirty = false;
	// Heights asked for while the first screen shows: they wait for the whole note.
	#asked_heights: CodeBlockHeight[] | null = null;
	#destroyed = false;
	readonly #load: FirstScreenLoad;
	readonly #reading: boolean;
	readonly #tree: Promise<MarkdownTree | null> | null;

	constructor(args: SessionStartArgs, options: EditorPortOptions, documents: ParsedDocuments | null = null) {
		this.#root = args.root;
		this.#events = args.events;
		this.#options = options;
		this.#documents = documents;
		this.#vault_id = args.vault_id;
		this.#writer = new MarkdownWriter(args.initial_markdown, args.bullet_marker, {
			editor: () => this.#editor,
			view: () => this.#view,
			holds_whole_note: () => !this.#load.showing_first_screen,
			on_markdown_change: (markdown) => this.#events.on_markdown_change(markdown)
		});
		this.#note_path = args.note_path;
		this.#reading = args.reading === true;
		this.#tree = args.tree ?? null;
		this.#load = new FirstScreenLoad(args.initial_markdown, args.first_screen_chars);
	}

	/** Settles once the whole note is in the editor. */
	get loaded(): Promise<void> {
		return this.#load.loaded;
	}

	whole(): Promise<void> | null {
		return this.#load.first_screen_ends;
	}

	highlighted(): Promise<void> {
		return highlighting_settled();
	}

	/** The live view, for the tests and the print page; null before creation and after destroy. */
	get editor_view(): EditorView | null {
		return this.#view;
	}

	async create(): Promise<void> {
		const markdown = this.#writer.markdown;
		const load = this.#load;
		load.start_reading(markdown, this.#options.parse_markdown_tree, this.#options.parse_markdown_parts);
		// The note's grammars are drawn with its first layout, not in a second one after it.
		const grammars = load_grammars(languages_named_in(markdown));
		const plugins = build_plugin_list({
			options: this.#options,
			events: this.#events,
			vault_id: this.#vault_id,
			note_path: () => this.#note_path,
			initial_note_path: this.#note_path,
			reading: this.#reading,
			// A first screen is not the note: its text is known once the whole note is in.
			loaded_markdown: load.showing_first_screen ? null : markdown,
			on_dirty_state_change: (is_dirty) => this.#report_dirty(is_dirty),
			on_document_change: () => this.#writer.changed(),
			on_code_block_heights_change: (heights) => {
				// The first screen holds only some of the note's code blocks: its heights are not the note's.
				if (!load.showing_first_screen) this.#events.on_code_block_heights_change?.(heights);
			},
			on_cursor_change: this.#cursor_reports()
		});
		this.#plugins = plugins;
		await grammars;
		// A tree read elsewhere is of the whole text: a first screen is parsed here.
		const tree = this.#tree === null || load.showing_first_screen ? null : await this.#tree;
		if (this.#destroyed) {
			load.cancel_reading();
			return;
		}
		// A large note shows its first screen first; it is not kept whole.
		const memo = load.showing_first_screen || this.#writer.is_large ? null : this.#documents;
		const parsed = memo?.take(this.#vault_id, this.#note_path, markdown) ?? null;
		const editor = Editor.make()
			.config((ctx) => {
				ctx.set(rootCtx, this.#root);
				ctx.set(
					defaultValueCtx,
					parsed !== null ? { type: 'json', value: parsed } : tree !== null ? TREE_PLACEHOLDER : load.first_text
				);
				// The document from the tree replaces the empty one before the editor's state is made of it.
				if (tree !== null && parsed === null) {
					ctx.update(editorStateOptionsCtx, (previous) => (options) => ({
						...previous(options),
						doc: document_of_tree(ctx, tree, markdown)
					}));
				}
				ctx.update(editorViewOptionsCtx, (previous) => ({
					...previous,
					editable: () => !load.showing_first_screen && !this.#reading,
					dispatchTransaction(this: EditorView, tr: Transaction) {
						if (changes_nothing(tr, this)) return;
						// Nothing changes the first screen: the whole note replaces it.
						if (tr.docChanged && !load.takes_changes()) return;
						this.updateState(this.state.apply(tr));
					}
				}));
				this.#writer.configure(ctx);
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
			load.cancel_reading();
			return;
		}
		this.#view = view;
		this.#writer.read(view.state.doc);
		if (memo !== null && parsed === null) {
			const doc = this.#with_ctx((ctx) => ctx.get(editorStateCtx).doc, 'Editor doc lookup failed');
			if (doc !== null) memo.keep(this.#vault_id, this.#note_path, markdown, doc);
		}
		if (load.showing_first_screen) load.shown(this.#loading_session());
		else if (!this.#writer.is_large) this.#scan_wiki_links(markdown);
	}

	#loading_session(): LoadingSession {
		return {
			root: this.#root,
			view: () => this.#view,
			destroyed: () => this.#destroyed,
			read_whole: (tree) => {
				const markdown = this.#writer.markdown;
				return this.#with_ctx(
					(ctx) => (tree === null ? ctx.get(parserCtx)(markdown) : document_of_tree(ctx, tree, markdown)),
					'Editor doc lookup failed'
				);
			},
			read_part: (tree) =>
				this.#with_ctx((ctx) => document_of_tree(ctx, tree, this.#writer.markdown), 'Editor doc lookup failed'),
			whole_text: () => ({ markdown: this.#writer.markdown, base: null }),
			on_whole: (first) => {
				const view = this.#view;
				if (view === null) return;
				this.#writer.read_whole(view.state.doc, first);
				if (!this.#writer.is_large) this.#scan_wiki_links(this.#writer.markdown);
			},
			on_settled: () => this.#plugins?.cursor_tracker?.report()
		};
	}

	/**
	 * The caret and the counts of the note once it is whole: those of its first screen are not the
	 * note's. The load's end reports them.
	 */
	#cursor_reports(): ((cursor: CursorInfo) => void) | undefined {
		const report = this.#events.on_cursor_change;
		if (report === undefined) return undefined;
		return (cursor) => {
			if (!this.#load.showing_first_screen) report(cursor);
		};
	}

	destroy(): void {
		if (this.#destroyed) return;
		this.#destroyed = true;
		this.#writer.destroy();
		this.#load.abandon();
		const editor = this.#editor;
		this.#view = null;
		this.#editor = null;
		editor?.destroy().catch((failure: unknown) => {
			if (!is_view_gone(failure)) log.error('Editor action failed', { error: failure });
		});
	}

	set_markdown(markdown: string): void {
		this.#act((view, ctx) => {
			this.#load.abandon();
			this.#asked_heights = null;
			this.#writer.replace_text(markdown);
			let doc: Node;
			try {
				doc = ctx.get(parserCtx)(markdown);
			} catch (failure) {
				log.error('Editor doc lookup failed', { error: failure });
				return;
			}
			this.#load.replaced_whole();
			// The replaced text is gone for good: undo must not bring it back as an edit that autosave writes.
			const tr = view.state.tr.replaceWith(0, view.state.doc.content.size, doc.content);
			view.dispatch(mark_loaded_content(tr.setMeta('addToHistory', false)));
			const reset = history_reset(view.state);
			if (reset !== null) view.dispatch(reset);
			this.#writer.read(view.state.doc);
			if (!this.#writer.is_large) this.#scan_wiki_links(markdown);
		});
	}

	get_markdown(): string {
		return this.#writer.serialise();
	}

	capture_markdown(): { markdown: string; revision: number } {
		return this.#writer.capture();
	}

	settle(): Promise<void> | null {
		return this.#writer.settle();
	}

	/** The serializer's Markdown of a whole document (the current one by default), as a save of an edit writes it. */
	write_document(doc: Node | undefined = this.#view?.state.doc): string {
		return this.#writer.write_document(doc);
	}

	set_code_block_heights(heights: CodeBlockHeight[]): void {
		this.#asked_heights = [...heights];
		this.#load.when_whole(() => this.#apply_heights());
	}

	/** The heights asked for, while they wait; else what the code blocks store (none: empty). */
	get_code_block_heights(): CodeBlockHeight[] {
		if (this.#asked_heights !== null) return [...this.#asked_heights];
		const stored = this.#view === null ? undefined : code_block_ui_key.getState(this.#view.state)?.values;
		return stored === undefined || stored.every((height) => height === null) ? [] : [...stored];
	}

	restore_view_state(view_state: EditorViewState): void {
		this.#asked_heights = [...(view_state.code_block_heights ?? [])];
		this.#load.when_whole(() => this.#restore_view_state(view_state));
	}

	#restore_view_state(view_state: EditorViewState): void {
		this.#apply_heights();
		const cursor = view_state.cursor;
		if (cursor === null || typeof cursor.anchor !== 'number') return;
		this.#act((view) => {
			view.dispatch(
				view.state.tr.setSelection(selection_in(view.state.doc, cursor.anchor, cursor.head ?? cursor.anchor))
			);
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
		this.#load.when_whole(() => this.#insert_text_at_cursor(markdown));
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
		this.#load.when_whole(() => this.#act((view) => type_ahead_text(view, text)));
	}

	/** Steps the editor's own history, as its keys do. */
	run_history(step: HistoryStep): void {
		if (this.#load.showing_first_screen) return;
		this.#act((view) => {
			(step === 'undo' ? undo : redo)(view.state, view.dispatch);
			view.focus();
		});
	}

	reset_table_column_widths(position: number): void {
		if (this.#load.showing_first_screen) return;
		this.#act((view) => reset_widths_at(view, position));
	}

	set_selection(anchor: number, head: number): void {
		this.#load.when_whole(() => this.#set_selection(anchor, head));
	}

	#set_selection(anchor: number, head: number): void {
		this.#act((view) => {
			view.dispatch(view.state.tr.setSelection(selection_in(view.state.doc, anchor, head)));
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
		this.#load.when_whole(() => this.#reveal_heading(target));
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
			this.#writer.mark_clean(view, revision);
			// The caller may have marked its record clean already: it hears what is true now.
			this.#report_dirty(dirty_state_key.getState(view.state)?.is_dirty ?? false, true);
		});
	}

	is_dirty(): boolean {
		return this.#last_dirty;
	}

	ms_since_last_edit(): number | null {
		return this.#writer.ms_since_last_edit();
	}

	holds_unsaved_input(): boolean {
		return this.#root.querySelector('.html-block[data-unsaved]') !== null;
	}

	set_bullet_marker(marker: BulletMarker): void {
		this.#writer.set_bullet_marker(marker);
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
		this.#view?.dispatch(full_scan_meta(this.#view.state.tr, this.#writer.read_text(loaded_markdown)));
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
export { SERIALISE_DELAY_MS } from './markdown_writer';

export async function start_session(
	args: SessionStartArgs,
	options: EditorPortOptions,
	documents: ParsedDocuments | null = null
): Promise<EditorSession> {
	const session = new MilkdownEditorSession(args, options, documents);
	await session.create();
	return session;
}
