// The records a session stores per tab, and how a stored or received one is read back.
import { note_title } from '$shared/paths';
import { normalise_height } from '../editor/code_block/heights';
import type { EditorViewState, NoteMeta, OpenNote, StoredCursor } from '../editor/editor_types';
import type { Tab } from './tab_types';

/** One tab as a session stores it and as it travels to another window. */
export interface SessionTabEntry {
	note_path: string;
	title: string;
	is_pinned: boolean;
	is_dirty: boolean;
	scroll_top: number;
	scroll_left: number;
	cursor: StoredCursor | null;
	code_block_heights: EditorViewState['code_block_heights'];
	/** The tab's text, kept only for a dirty tab or a draft. */
	cached_note: OpenNote | null;
}

export interface VaultSession {
	tabs: SessionTabEntry[];
	active_tab_path: string | null;
}

/** A tab on its way to another window. */
export interface HandedOffTab {
	entry: SessionTabEntry;
	is_active: boolean;
}

const is_record = (value: unknown): value is Record<string, unknown> =>
	typeof value === 'object' && value !== null && !Array.isArray(value);

const finite = (value: unknown, fallback: number): number =>
	typeof value === 'number' && Number.isFinite(value) ? value : fallback;

function read_cursor(value: unknown): StoredCursor | null {
	if (!is_record(value) || typeof value.anchor !== 'number') return null;
	const cursor: StoredCursor = { anchor: value.anchor };
	for (const key of ['head', 'line', 'column', 'total_lines', 'total_words'] as const) {
		if (typeof value[key] === 'number') cursor[key] = value[key];
	}
	return cursor;
}

function read_meta(value: unknown): NoteMeta | null {
	if (!is_record(value)) return null;
	const { id, path, name, title, mtime_ms, size_bytes } = value;
	if (typeof id !== 'string' || typeof path !== 'string') return null;
	return {
		id,
		path,
		name: typeof name === 'string' ? name : note_title(path),
		title: typeof title === 'string' ? title : note_title(path),
		mtime_ms: finite(mtime_ms, 0),
		size_bytes: finite(size_bytes, 0)
	};
}

/** A stored note record, or null when it is not one: its text must be there to be worth keeping. */
function read_cached_note(value: unknown): OpenNote | null {
	if (!is_record(value) || typeof value.markdown !== 'string') return null;
	const meta = read_meta(value.meta);
	if (meta === null) return null;
	return {
		meta,
		markdown: value.markdown,
		buffer_id: typeof value.buffer_id === 'string' ? value.buffer_id : meta.id,
		is_dirty: Boolean(value.is_dirty)
	};
}

/** A stored or received entry with its defaults; null when it names no path. */
export function read_session_entry(value: unknown): SessionTabEntry | null {
	if (!is_record(value) || typeof value.note_path !== 'string' || value.note_path === '') return null;
	const note_path = value.note_path;
	const title = typeof value.title === 'string' && value.title !== '' ? value.title : note_title(note_path);
	return {
		note_path,
		title,
		is_pinned: Boolean(value.is_pinned),
		is_dirty: Boolean(value.is_dirty),
		scroll_top: finite(value.scroll_top, 0),
		scroll_left: finite(value.scroll_left, 0),
		cursor: read_cursor(value.cursor),
		code_block_heights: Array.isArray(value.code_block_heights) ? value.code_block_heights.map(normalise_height) : [],
		cached_note: read_cached_note(value.cached_note)
	};
}

/** The unsaved tabs another window of the vault left in the session, under that window's key. */
export interface WindowTabList {
	key: string;
	entries: unknown[];
}

/** A stored session as read back: the holder's tabs and the lists other windows left. */
export interface StoredVaultSession {
	entries: unknown[];
	active_tab_path: string | null;
	window_tabs: WindowTabList[];
}

function read_window_tabs(value: unknown): WindowTabList[] {
	if (!is_record(value)) return [];
	return Object.entries(value).flatMap(([key, entries]) => (Array.isArray(entries) ? [{ key, entries }] : []));
}

/** The entries of a stored session, or null when it is not one (no list of tabs, nor any window's). */
export function read_vault_session(value: unknown): StoredVaultSession | null {
	if (!is_record(value)) return null;
	const window_tabs = read_window_tabs(value.window_tabs);
	if (!Array.isArray(value.tabs) && window_tabs.length === 0) return null;
	return {
		entries: Array.isArray(value.tabs) ? value.tabs : [],
		active_tab_path: typeof value.active_tab_path === 'string' ? value.active_tab_path : null,
		window_tabs
	};
}

export function to_tab(entry: SessionTabEntry): Tab {
	return {
		id: entry.note_path,
		note_path: entry.note_path,
		title: entry.title,
		is_pinned: entry.is_pinned,
		is_dirty: entry.is_dirty
	};
}

export function entry_view_state(entry: SessionTabEntry): EditorViewState {
	return {
		scroll_top: entry.scroll_top,
		scroll_left: entry.scroll_left,
		cursor: entry.cursor,
		code_block_heights: entry.code_block_heights
	};
}
