import type { Node } from '@milkdown/prose/model';
import type { EditorView } from '@milkdown/prose/view';
import { create_logger } from '$shared/logger';
import type { EditorPortOptions, MarkdownPart, MarkdownTree } from '../editor_types';
import { is_large_document } from '../large_document';
import { mark_clean_meta, type SavedText } from '../plugins/dirty_state';
import { mark_note_slice } from '../plugins/loaded_content';
import { first_screen_end } from './first_screen';
import { line_endings, read_part } from './markdown_parts';
import { selection_in } from './selections';
import { replace_in_slices, type DocumentParts } from './sliced_replace';

const log = create_logger('milkdown_adapter');

/** After the next frame has been painted; at once where the page paints no frames. */
function next_paint(): Promise<void> {
	if (typeof requestAnimationFrame !== 'function') return Promise.resolve();
	return new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
}

/** What the load reads of the session it loads, and tells it. */
export interface LoadingSession {
	readonly root: HTMLElement;
	/** The live view; null before the editor is made and once it is destroyed. */
	view(): EditorView | null;
	destroyed(): boolean;
	/** The whole note's document, from the tree read off the page's thread or parsed now; null when it cannot be read. */
	read_whole(tree: MarkdownTree | null): Node | null;
	/** The document of a part of the note's tree; null when it cannot be read. */
	read_part(tree: MarkdownTree): Node | null;
	/** What the whole note counts as saved once it is in: the text it was read from. */
	whole_text(): SavedText;
	/** The whole note has replaced the first screen, whose document was `first`. */
	on_whole(first: Node): void;
	/** The work that waited for the whole note has run. */
	on_settled(): void;
}

/**
 * A large note opened first screen first: the text up to a safe block boundary is shown read-only,
 * and once that has been painted the whole note's parse replaces it, with no undo step. Until then
 * the note reads back as its opened text, and what needs the whole note waits for it.
 */
export class FirstScreenLoad {
	/** The text the editor is made with. */
	readonly first_text: string;
	#showing: boolean;
	// While a slice of the whole note goes in.
	#placing = false;
	#token = 0;
	#loaded: Promise<void> = Promise.resolve();
	#waiting: (() => void)[] = [];
	#whole_parse: AbortController | null = null;
	#whole_tree: Promise<MarkdownTree | null> | null = null;
	#whole_parts: (() => Promise<MarkdownPart>) | null = null;
	#markdown = '';
	readonly #large: boolean;
	#ended: () => void = () => {};
	// Settles once the first screen stops showing, or once it is clear that it will not.
	readonly #showing_ends: Promise<void> = new Promise((resolve) => (this.#ended = resolve));

	/** Without `first_screen_chars`, or for a note no longer than that, the whole note is shown at once. */
	constructor(markdown: string, first_screen_chars: number | undefined) {
		const end = first_screen_chars === undefined ? markdown.length : first_screen_end(markdown, first_screen_chars);
		this.first_text = markdown.slice(0, end);
		this.#showing = end < markdown.length;
		this.#large = this.#showing && is_large_document(markdown);
	}

	/** Only the first screen is in the editor: it is read-only, and the note's own text stands. */
	get showing_first_screen(): boolean {
		return this.#showing;
	}

	/** Whether the document may change now: not while the first screen shows, but for the slices replacing it. */
	takes_changes(): boolean {
		return !this.#showing || this.#placing;
	}

	/** Settles once the whole note is in the editor. */
	get loaded(): Promise<void> {
		return this.#loaded;
	}

	/** Null while the first screen does not show; else settles when it stops (or the load ends without the whole note). */
	get first_screen_ends(): Promise<void> | null {
		return this.#showing ? this.#showing_ends : null;
	}

	/**
	 * Reads the whole note off the page's thread while its first screen is built and painted, in
	 * parts where `parse_parts` is given.
	 */
	start_reading(
		markdown: string,
		parse: EditorPortOptions['parse_markdown_tree'],
		parse_parts?: EditorPortOptions['parse_markdown_parts']
	): void {
		if (!this.#showing) return;
		this.#markdown = markdown;
		const whole_parse = new AbortController();
		if (parse_parts !== undefined) {
			this.#whole_parse = whole_parse;
			try {
				this.#whole_parts = parse_parts(markdown, whole_parse.signal);
			} catch (failure) {
				this.#whole_parts = () => Promise.reject(failure instanceof Error ? failure : new Error(String(failure)));
			}
			return;
		}
		if (parse === undefined) return;
		this.#whole_parse = whole_parse;
		this.#whole_tree = Promise.resolve()
			.then(() => parse(markdown, whole_parse.signal))
			.catch((failure: unknown) => {
				if (!whole_parse.signal.aborted) log.warn('Markdown parse worker failed', { error: failure });
				return null;
			});
	}

	/** The first screen is in the editor: the whole note follows once it has been painted. */
	shown(session: LoadingSession): void {
		if (this.#showing) this.#loaded = this.#load_whole(++this.#token, session).finally(this.#ended);
	}

	/** Runs work that needs the whole note now, or once it is loaded. */
	when_whole(work: () => void): void {
		if (this.#showing) this.#waiting.push(work);
		else work();
	}

	/** The note closed, or another text replaces it: nothing of this load reaches the editor. */
	abandon(): void {
		this.#ended();
		this.#token += 1;
		this.#waiting = [];
		this.cancel_reading();
	}

	/** A whole text is in the editor now (a reload). */
	replaced_whole(): void {
		this.#showing = false;
		this.#ended();
	}

	cancel_reading(): void {
		this.#whole_parse?.abort();
		this.#whole_parse = null;
	}

	/** The next part, or null when the worker failed. */
	async #read_part(reader: () => Promise<MarkdownPart>): Promise<MarkdownPart | null> {
		try {
			return await reader();
		} catch (failure: unknown) {
			if (this.#whole_parse?.signal.aborted !== true) log.warn('Markdown parse worker failed', { error: failure });
			return null;
		}
	}

	/** The parts after `first`; where the worker fails on the way, the rest of the note is read on the page. */
	#parts_after(first: MarkdownPart, reader: () => Promise<MarkdownPart>, session: LoadingSession): DocumentParts {
		const markdown = this.#markdown;
		const reading = this.#whole_parse;
		let end = first.end;
		let done = first.last;
		const document_of = (tree: MarkdownTree) => {
			const doc = session.read_part(tree);
			if (doc === null) throw new Error('a part of the note could not be read');
			return doc;
		};
		return {
			more: () => !done,
			next: async () => {
				const part = await this.#read_part(reader);
				// A note closed or reloaded meanwhile: its rest is not read on the page.
				if (part === null && reading?.signal.aborted === true) throw new Error('the parse was cancelled');
				if (part === null) {
					done = true;
					return document_of(read_part(markdown, end, markdown.length, line_endings(markdown, 0, end)));
				}
				end = part.end;
				done = part.last;
				return document_of(part.tree);
			}
		};
	}

	async #load_whole(token: number, session: LoadingSession): Promise<void> {
		// A frame painted with the pane in the page: the user reads the first screen while the rest
		// is read and put in.
		do await next_paint();
		while (!session.root.isConnected && !session.destroyed() && token === this.#token);
		const reader = this.#whole_parts;
		const first_part = reader === null ? null : await this.#read_part(reader);
		const tree = first_part === null ? await this.#whole_tree : null;
		await next_paint();
		const view = session.view();
		if (token !== this.#token || session.destroyed() || view === null) return;
		const first = view.state.doc;
		const doc = first_part === null ? session.read_whole(tree ?? null) : session.read_part(first_part.tree);
		const parts = first_part === null || reader === null ? undefined : this.#parts_after(first_part, reader, session);
		// A note that cannot be read whole stays read-only: an edit would save the first screen alone.
		if (doc === null || token !== this.#token || session.destroyed()) return;
		let placed: boolean;
		try {
			placed = await replace_in_slices(view, doc, {
				prepare: (tr, last) => {
					const { anchor, head } = view.state.selection;
					tr.setSelection(selection_in(tr.doc, anchor, head));
					// A part of the note has no text of its own.
					const text = last ? session.whole_text() : null;
					return mark_clean_meta(mark_note_slice(tr.setMeta('addToHistory', false)), text);
				},
				dispatch: (tr, last) => {
					// The last slice makes the note editable.
					if (last) this.#showing = false;
					this.#placing = true;
					try {
						view.dispatch(tr);
					} finally {
						this.#placing = false;
					}
				},
				pause: next_paint,
				wanted: () => token === this.#token && !session.destroyed() && session.view() === view,
				// Slices of a note of lists, tasks and code each cost WebKit work that grows with what is in
				// already: short of a large note, the rest goes in at once, and the note is editable seconds
				// sooner.
				at_once: !this.#large,
				...(parts === undefined ? {} : { parts })
			});
		} catch (failure) {
			// A load given up on the way leaves the session as its closing or reload made it.
			if (token !== this.#token || session.destroyed()) return;
			this.#showing = true;
			log.error('Editor action failed', { error: failure });
			return;
		}
		if (!placed) return;
		session.on_whole(first);
		const waiting = this.#waiting;
		this.#waiting = [];
		for (const work of waiting) work();
		session.on_settled();
	}
}
