import { parserCtx, remarkStringifyOptionsCtx, serializerCtx, type Editor } from '@milkdown/core';
import type { Ctx } from '@milkdown/ctx';
import type { Node } from '@milkdown/prose/model';
import type { EditorView } from '@milkdown/prose/view';
import { create_logger } from '$shared/logger';
import { next_task, sleep, wait_for_idle } from '$shared/timing';
import type { BulletMarker } from '../editor_types';
import { is_large_document } from '../large_document';
import { clean_text, dirty_state_key, mark_clean_meta, type SavedText } from '../plugins/dirty_state';
import { ZERO_WIDTH_SPACE } from '../plugins/wiki_link_syntax';
import { BlockWriter } from './block_writer';
import { escaped_text } from './commonmark_fixes';
import { BARE_LINK, written_bare_link } from './reference_links';
import { file_form_of, type FileForm, to_file_form } from './file_form';
import { writing_references } from './reference_links';
import { source_spans_of } from './source_spans';
import { write_from_source, type ListMarkers, type SourceBase } from './source_writer';

const log = create_logger('milkdown_adapter');

export const SERIALISE_DELAY_MS = 200;
// How long a large note stands unchanged before its blocks are written ahead.
const WRITE_AHEAD_QUIET_MS = 400;
// Writing ahead goes in slices of about this long: a keystroke waits for no more.
const WRITE_AHEAD_SLICE_MS = 8;
const KEPT_CAPTURES = 16;
// The framework's error for a view that is gone; the editor was destroyed meanwhile.
const VIEW_GONE = 'Context "editorView" not found';

/** A text the writer gave, with what the next write after returning to its document starts from. */
interface WrittenText extends SavedText {
	readonly base: WriteBase | null;
}

interface Capture {
	doc: Node;
	text: WrittenText;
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

export function is_view_gone(failure: unknown): boolean {
	return failure instanceof Error && failure.message.includes(VIEW_GONE);
}

/** What the writer reads of the session it writes for. */
export interface WrittenSession {
	/** The editor whose parser and serializer it uses; null once it is gone. */
	editor(): Editor | null;
	/** The live view; null before the editor is made and once it is destroyed. */
	view(): EditorView | null;
	/** False while only the first screen of the note is shown: the note's own text stands then. */
	holds_whole_note(): boolean;
	on_markdown_change(markdown: string): void;
}

/**
 * One session's Markdown. It stays byte for byte the text given until the document changes; a
 * document equal to the one last marked saved reads back as the text that was saved; an edited
 * document is written from the text it was read from or last written as, only its changed blocks
 * written anew. Writing is debounced; a large note is written only on demand, its blocks written
 * ahead while the edits pause.
 */
export class MarkdownWriter {
	readonly #session: WrittenSession;
	#markdown: string;
	#is_large: boolean;
	#file_form: FileForm;
	#bullet: BulletMarker;
	#stringify_options: Record<string, unknown> = {};
	#last_serialised_doc: Node | null = null;
	#base: WriteBase | null = null;
	// The base of the document last read from the text: a saved text read from it has no base of its own.
	#read: WriteBase | null = null;
	#captures = new Map<number, Capture>();
	#next_revision = 1;
	#timer: ReturnType<typeof setTimeout> | null = null;
	#blocks = new BlockWriter();
	#writing_ahead = false;
	#settling: Promise<void> | null = null;
	#last_change_ms: number | null = null;

	constructor(markdown: string, bullet: BulletMarker, session: WrittenSession) {
		this.#session = session;
		this.#markdown = markdown;
		this.#is_large = is_large_document(markdown);
		this.#file_form = file_form_of(markdown);
		this.#bullet = bullet;
	}

	/** The text last given or written. */
	get markdown(): string {
		return this.#markdown;
	}

	get is_large(): boolean {
		return this.#is_large;
	}

	/** Sets the serializer's options; kept, so that a new bullet marker reaches it without a new editor. */
	configure(ctx: Ctx): void {
		const defaults = ctx.get(remarkStringifyOptionsCtx);
		this.#stringify_options = {
			...defaults,
			handlers: { ...defaults.handlers, text: escaped_text, [BARE_LINK]: written_bare_link },
			bullet: this.#bullet
		};
		ctx.set(remarkStringifyOptionsCtx, this.#stringify_options);
	}

	/** Takes a text loaded from elsewhere; its document follows with `read`. Captures of the old one go. */
	replace_text(markdown: string): void {
		this.#is_large = is_large_document(markdown);
		this.#file_form = file_form_of(markdown);
		this.#markdown = markdown;
		this.#captures.clear();
		this.#cancel_timer();
	}

	/** The document just read from the text: the next write starts from it. */
	read(doc: Node): void {
		this.#last_serialised_doc = doc;
		this.#base = base_read_from(this.#markdown, doc);
		this.#read = this.#base;
	}

	/** The whole note's document, read from the text, in place of its first screen `first`. */
	read_whole(doc: Node, first: Node): void {
		this.read(doc);
		for (const captured of this.#captures.values()) if (captured.doc === first) captured.doc = doc;
	}

	/** What a document converted from the one just read (its wiki links) is saved as: the text read. */
	read_text(markdown: string): SavedText {
		return { markdown, base: this.#base } satisfies WrittenText;
	}

	/** The document changed: it is written after a pause, or, for a large note, written ahead. */
	changed(): void {
		this.#last_change_ms = performance.now();
		if (this.#is_large) {
			// A note written from its own text writes only its changed blocks: nothing to write ahead.
			if (this.#base?.source == null) void this.#write_ahead();
			return;
		}
		this.#cancel_timer();
		this.#timer = setTimeout(() => {
			this.#timer = null;
			this.serialise();
		}, SERIALISE_DELAY_MS);
	}

	ms_since_last_edit(): number | null {
		return this.#last_change_ms === null ? null : performance.now() - this.#last_change_ms;
	}

	/** `serialise` with the revision of the document it was made from. */
	capture(): { markdown: string; revision: number } {
		const markdown = this.serialise();
		const revision = this.#next_revision++;
		const doc = this.#last_serialised_doc;
		if (doc !== null) {
			this.#captures.set(revision, { doc, text: { markdown, base: this.#base } });
			for (const kept of this.#captures.keys()) {
				if (this.#captures.size <= KEPT_CAPTURES) break;
				this.#captures.delete(kept);
			}
		}
		return { markdown, revision };
	}

	/** Marks the current document saved, or the one a revision captured (none: a reload replaced it). */
	mark_clean(view: EditorView, revision?: number): void {
		if (revision === undefined) {
			const markdown = this.serialise();
			view.dispatch(mark_clean_meta(view.state.tr, { markdown, base: this.#base } satisfies WrittenText));
			return;
		}
		const captured = this.#captures.get(revision);
		if (captured === undefined) return;
		view.dispatch(mark_clean_meta(view.state.tr, captured.text, captured.doc));
		for (const kept of [...this.#captures.keys()]) if (kept <= revision) this.#captures.delete(kept);
	}

	set_bullet_marker(marker: BulletMarker): void {
		if (marker === this.#bullet) return;
		this.#bullet = marker;
		this.#stringify_options.bullet = marker;
		this.#blocks.clear();
		this.#last_serialised_doc = null;
	}

	destroy(): void {
		this.#cancel_timer();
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
		const view = this.#session.view();
		if (view === null) return false;
		const until = performance.now() + WRITE_AHEAD_SLICE_MS;
		return this.#blocks.write_ahead(view.state.doc, this.#write_raw, () => performance.now() < until);
	}

	/** Whether serialising now would write blocks: a large note edited since it was last written. */
	#needs_writing(): boolean {
		const view = this.#session.view();
		if (view === null || !this.#session.holds_whole_note() || !this.#is_large) return false;
		if (this.#base?.source != null) return false;
		if (view.state.doc === this.#last_serialised_doc) return false;
		return clean_text(view.state) === null;
	}

	/**
	 * Writes a large note's edited blocks in short slices, so that the next `serialise` is quick
	 * without holding the page; null when it is quick already.
	 */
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
		const editor = this.#session.editor();
		if (editor === null) throw new Error(VIEW_GONE);
		return editor.action((ctx) => ctx.get(serializerCtx)(doc));
	};

	#cancel_timer(): void {
		if (this.#timer === null) return;
		clearTimeout(this.#timer);
		this.#timer = null;
	}

	/** The current document's Markdown, written now if it changed since it was last written. */
	serialise(): string {
		this.#cancel_timer();
		const view = this.#session.view();
		if (view === null || this.#session.editor() === null || !this.#session.holds_whole_note()) return this.#markdown;
		const doc = view.state.doc;
		if (doc === this.#last_serialised_doc) return this.#markdown;
		let markdown: string;
		const saved = clean_text(view.state) as WrittenText | null;
		if (saved !== null) {
			markdown = saved.markdown;
			this.#base = saved.base ?? this.#read_base(saved.markdown, view);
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
			this.#session.on_markdown_change(markdown);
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

	/** The base of the saved document read from `markdown`: the last read's, when it read that document. */
	#read_base(markdown: string, view: EditorView): WriteBase | null {
		const saved_doc = dirty_state_key.getState(view.state)?.saved_doc;
		if (saved_doc === undefined) return null;
		const read = this.#read;
		return read !== null && read.doc === saved_doc && read.text === without_bom(markdown)
			? read
			: base_read_from(markdown, saved_doc);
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
		const editor = this.#session.editor();
		if (editor === null) throw new Error(VIEW_GONE);
		return editor.action((ctx) => ctx.get(parserCtx)(text));
	}

	/** The serializer's Markdown of a whole document, as a save of an edit writes it. */
	write_document(doc: Node | undefined): string {
		if (this.#session.editor() === null || doc === undefined || !this.#session.holds_whole_note())
			return this.#markdown;
		const written = this.#write_raw(doc);
		return to_file_form(written.replaceAll(ZERO_WIDTH_SPACE, ''), this.#file_form);
	}
}
