import { is_draft_path, note_title } from '$shared/paths';
import type { CursorInfo, OpenNote } from './editor_types';

function same_meta(a: OpenNote['meta'], b: OpenNote['meta']): boolean {
	return (
		a.id === b.id &&
		a.path === b.path &&
		a.name === b.name &&
		a.title === b.title &&
		a.mtime_ms === b.mtime_ms &&
		a.size_bytes === b.size_bytes
	);
}

export function same_open_note(a: OpenNote | null, b: OpenNote | null): boolean {
	if (a === null || b === null) return a === b;
	return (
		a.buffer_id === b.buffer_id && a.is_dirty === b.is_dirty && a.markdown === b.markdown && same_meta(a.meta, b.meta)
	);
}

export function same_cursor(a: CursorInfo | null, b: CursorInfo | null): boolean {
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

/**
 * The window's record of the open note. Every operation that changes something raises
 * `session_persist_revision` once; one that would change nothing does nothing.
 */
export class EditorStore {
	open_note = $state.raw<OpenNote | null>(null);
	cursor = $state.raw<CursorInfo | null>(null);
	/** The note's modification time as last read or saved. */
	last_saved_at = $state<number | null>(null);
	session_persist_revision = $state(0);

	set_open_note(note: OpenNote): void {
		// A draft's time is when it was made: nothing of it has been saved yet.
		const saved_at = note.meta.mtime_ms === 0 || is_draft_path(note.meta.path) ? null : note.meta.mtime_ms;
		if (same_open_note(this.open_note, note) && this.cursor === null && this.last_saved_at === saved_at) return;
		this.open_note = note;
		this.cursor = null;
		this.last_saved_at = saved_at;
		this.bump_session_persist_revision();
	}

	clear_open_note(): void {
		if (this.open_note === null && this.cursor === null && this.last_saved_at === null) return;
		this.open_note = null;
		this.cursor = null;
		this.last_saved_at = null;
		this.bump_session_persist_revision();
	}

	reset(): void {
		this.clear_open_note();
	}

	set_markdown(note_id: string, markdown: string): void {
		const note = this.#note_with_id(note_id);
		if (note === null || note.markdown === markdown) return;
		this.#replace({ ...note, markdown });
	}

	set_dirty(note_id: string, is_dirty: boolean): void {
		const note = this.#note_with_id(note_id);
		if (note === null || note.is_dirty === is_dirty) return;
		this.#replace({ ...note, is_dirty });
	}

	mark_clean(note_id: string, mtime_ms?: number): void {
		const note = this.#note_with_id(note_id);
		if (note === null) return;
		const with_time = mtime_ms !== undefined;
		const changed =
			note.is_dirty || (with_time && (note.meta.mtime_ms !== mtime_ms || this.last_saved_at !== mtime_ms));
		if (!changed) return;
		this.open_note = with_time
			? { ...note, is_dirty: false, meta: { ...note.meta, mtime_ms } }
			: { ...note, is_dirty: false };
		if (with_time) this.last_saved_at = mtime_ms;
		this.bump_session_persist_revision();
	}

	update_mtime(note_id: string, mtime_ms: number): void {
		const note = this.#note_with_id(note_id);
		if (note === null || note.meta.mtime_ms === mtime_ms) return;
		this.#replace({ ...note, meta: { ...note.meta, mtime_ms } });
	}

	update_open_note_path(path: string): void {
		const note = this.open_note;
		if (note === null || note.meta.path === path) return;
		const title = note_title(path);
		this.#replace({ ...note, meta: { ...note.meta, id: path, path, name: title, title } });
	}

	set_cursor(note_id: string, cursor: CursorInfo): void {
		if (this.#note_with_id(note_id) === null || same_cursor(this.cursor, cursor)) return;
		this.cursor = cursor;
		this.bump_session_persist_revision();
	}

	bump_session_persist_revision(): void {
		this.session_persist_revision += 1;
	}

	#note_with_id(note_id: string): OpenNote | null {
		const note = this.open_note;
		return note !== null && note.meta.id === note_id ? note : null;
	}

	#replace(note: OpenNote): void {
		this.open_note = note;
		this.bump_session_persist_revision();
	}
}
