import { relative_time_label } from '$shared/relative_time';
import type { CursorInfo } from '../editor_types';

export const SAVED_REFRESH_MS = 15_000;

/** What the bar shows of the caret: the caret and the note's counts, as the editor reported them. */
export interface CaretReport {
	cursor_info: CursorInfo | null;
	word_count: number;
	line_count: number;
}

/** The caret shows once it has rested this long between keys, and at least once a second. */
export const CARET_SHOWN_AFTER = { quiet_ms: 100, longest_ms: 1_000 };

/** A caret that comes or goes (a note opened, switched or closed) shows at once. */
export function shows_at_once(next: CaretReport, shown: CaretReport): boolean {
	return next.cursor_info === null || shown.cursor_info === null;
}

export function position_text(cursor: CursorInfo | null): string {
	return cursor === null ? 'Ln --, Col --' : `Ln ${cursor.line}, Col ${cursor.column}`;
}

/** "42 words", "1 word", "-- words" without a note; `unit` is the plural. */
export function count_text(has_note: boolean, count: number, unit: string): string {
	if (!has_note) return `-- ${unit}`;
	return count === 1 ? `1 ${unit.replace(/s$/, '')}` : `${count} ${unit}`;
}

export function saved_text(last_saved_at: number, now: number): string {
	return `Saved ${relative_time_label(last_saved_at, now)}`;
}

export function zoom_label(zoom_percent: number): string {
	return `Zoom ${zoom_percent}%. Reset zoom to 100%`;
}
