import { relative_time_label } from '$shared/relative_time';
import type { CursorInfo } from '../editor_types';

export const SAVED_REFRESH_MS = 15_000;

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
