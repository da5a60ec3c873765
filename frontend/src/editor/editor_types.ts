// The records the editor host, its store and the editor sessions pass between them.
import type { Root as MarkdownTree } from 'mdast';
import type { NoteMeta, PastedImage } from '../core/ui_dialogs';

export type { MarkdownTree, NoteMeta, PastedImage };

/** The note shown in the editor. Replaced whole on every change, never mutated. */
export interface OpenNote {
	meta: NoteMeta;
	markdown: string;
	/** Names the loaded content: the note id, or a new value when the same note is loaded again. */
	buffer_id: string;
	is_dirty: boolean;
}

/** Caret position and document counts of the active pane; counts are over text blocks. */
export interface CursorInfo {
	line: number;
	column: number;
	total_lines: number;
	total_words: number;
	anchor: number;
	head: number;
}

/** A cursor as a tab keeps it: at least the selection. */
export type StoredCursor = Partial<CursorInfo> & { anchor: number; head?: number };

/** How one code block is shown: default, a dragged height, or expanded or widened. */
export type CodeBlockHeight = null | number | { expanded?: true; widened?: true; collapsed_height: number | null };

/** The view state of one tab. */
export interface EditorViewState {
	scroll_top: number;
	scroll_left: number;
	cursor: StoredCursor | null;
	code_block_heights: CodeBlockHeight[];
}

export const DEFAULT_VIEW_STATE: Readonly<EditorViewState> = Object.freeze({
	scroll_top: 0,
	scroll_left: 0,
	cursor: null,
	code_block_heights: []
});

export interface ScrollPosition {
	scroll_top: number;
	scroll_left: number;
}

/**
 * A pane's Markdown as a save takes it. `revision` names the document it was made from; marking
 * that revision clean leaves whatever was typed after it dirty.
 */
export interface MarkdownFlush {
	note_id: string;
	markdown: string;
	revision: number;
}

/** One top-level heading of a document. */
export interface HeadingEntry {
	index: number;
	level: number;
	text: string;
	pos: number;
}

export interface HeadingTarget {
	index: number;
	level: number;
	text: string;
}

export type BulletMarker = '-' | '*';

/** What an editor tells its host. The first two are required. */
export interface EditorSessionEvents {
	on_markdown_change: (markdown: string) => void;
	on_dirty_state_change: (is_dirty: boolean) => void;
	on_cursor_change?: (cursor: CursorInfo) => void;
	on_code_block_heights_change?: (heights: CodeBlockHeight[]) => void;
	on_internal_link_click?: (raw_path: string, base_note_path: string) => void;
	on_external_link_click?: (url: string) => void;
	on_image_paste_requested?: (image: PastedImage) => void;
	/** The image a paste asked for could not be read; the text says why. */
	on_image_paste_failed?: (error: string) => void;
	on_reveal_file?: (path: string) => void;
	on_table_widths_reset_requested?: (position: number) => void;
}

export interface SessionStartArgs {
	root: HTMLElement;
	initial_markdown: string;
	/** Vault-relative, absolute for a file outside any vault, or a draft id. */
	note_path: string;
	vault_id: string | null;
	bullet_marker: BulletMarker;
	events: EditorSessionEvents;
	/**
	 * Shows about this many characters of a longer note first, read-only, and the whole note once
	 * that has been painted. Unset: the whole note at once.
	 */
	first_screen_chars?: number;
	/**
	 * Only to be read (and printed): the session leaves out what serves editing alone, the keys,
	 * history, converters, paste, menus and popups. The note is drawn as an editing session draws it.
	 */
	reading?: boolean;
	/**
	 * The syntax tree of `initial_markdown`, read elsewhere meanwhile (a worker): the session makes
	 * its document from it instead of parsing the text. Null: it parses the text itself.
	 */
	tree?: Promise<MarkdownTree | null>;
}

export type HistoryStep = 'undo' | 'redo';

export interface NoteImage {
	source: string;
	element: HTMLElement | null;
}

/** The only way the rest of the front end reads and changes one live editor. */
export interface EditorSession {
	destroy(): void;
	/** Replaces the whole document with a text loaded from elsewhere; the undo history starts again. */
	set_markdown(markdown: string): void;
	get_markdown(): string;
	/** `get_markdown` with the revision of the document it was made from. */
	capture_markdown(): { markdown: string; revision: number };
	/**
	 * Writes a large note's edited blocks in short slices, so that the next `get_markdown` is quick
	 * without holding the page; null when it is quick already.
	 */
	settle(): Promise<void> | null;
	set_code_block_heights(heights: CodeBlockHeight[]): void;
	get_code_block_heights(): CodeBlockHeight[];
	restore_view_state(view_state: EditorViewState): void;
	insert_text_at_cursor(markdown: string): void;
	/** Text typed on the keyboard at the caret; a line break in it is the Enter key. */
	type_text(text: string): void;
	/** Gives every image whose source `rewrite` changes (null: unchanged) its new source, in one step; true when any changed. */
	rewrite_image_sources(rewrite: (source: string) => string | null): boolean;
	/** The note's images in document order: each source as written, with the element that draws it. */
	images(): NoteImage[];
	run_history(step: HistoryStep): void;
	reset_table_column_widths(position: number): void;
	set_selection(anchor: number, head: number): void;
	list_headings(): HeadingEntry[];
	reveal_heading(target: HeadingTarget): void;
	/** Without a revision the current document counts as saved. */
	mark_clean(revision?: number): void;
	is_dirty(): boolean;
	/** Settles once every code block is drawn with its grammar (those a note names load as it opens). */
	highlighted(): Promise<void>;
	/** Milliseconds since the document last changed; null when it has not changed since it was loaded. */
	ms_since_last_edit(): number | null;
	holds_unsaved_input(): boolean;
	set_bullet_marker(marker: BulletMarker): void;
	rename_buffer(old_path: string, new_path: string): void;
	focus(): void;
	/** Null when the whole note is in the editor; else, while only its first screen is, settles once it is. */
	whole(): Promise<void> | null;
	/** With `reveal` false the current match is marked but not scrolled to. */
	update_find_state(query: string, selected_index: number, reveal?: boolean): void;
}

export interface EditorPort {
	start_session(args: SessionStartArgs): Promise<EditorSession>;
	/** Loads the editor's code ahead of the first session, where it is loaded apart. */
	preload?(): Promise<void>;
}

/** Turns box-drawing tables into Markdown tables (the back end's converter). */
export interface UnicodeTablesPort {
	convert_unicode_tables(tables: string[]): Promise<string[]>;
}

/**
 * The image on the system clipboard, read outside the page: a paste event does not carry an
 * image that the clipboard holds only as image data. Null when it holds none.
 */
export interface ClipboardImagePort {
	read_image(): Promise<PastedImage | null>;
}

export interface EditorPortOptions {
	unicode_tables?: UnicodeTablesPort;
	clipboard_image?: ClipboardImagePort;
	/** The address that loads a root's file: given at once, or once it has been asked for. */
	resolve_asset_url_for_vault?: (vault_id: string, path: string) => string | Promise<string>;
	resolve_asset_url_for_folder?: (folder: string, path: string) => string | Promise<string>;
	/** The size in bytes of the file an asset address names, for the error state of an image the
	 * page was not given; rejects when no file the page could load is there. */
	asset_size?: (url: string) => Promise<number>;
	/**
	 * Reads a large note's whole text into its syntax tree off the page's thread, so that the page
	 * keeps drawing meanwhile; without it, or when it rejects, the session parses on the page.
	 */
	parse_markdown_tree?: (markdown: string, signal: AbortSignal) => Promise<MarkdownTree>;
	/**
	 * Reads a note shown first screen first off the page's thread in parts, which go into the editor
	 * as they come: each call gives the next part once it is read, and rejects as the parse fails.
	 * Taken before `parse_markdown_tree` where given.
	 */
	parse_markdown_parts?: (markdown: string, signal: AbortSignal) => () => Promise<MarkdownPart>;
}

/** A part of a note's syntax tree, cut at a block boundary: its positions are those of the whole text. */
export interface MarkdownPart {
	tree: MarkdownTree;
	/** Where its text ends in the note's. */
	end: number;
	/** It ends the note. */
	last: boolean;
}
