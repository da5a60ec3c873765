import { relative_time_label } from '$shared/relative_time';
import type { CursorInfo } from '../editor_types';

export const SAVED_REFRESH_MS = 15_000;

export function position_text(cursor: CursorInfo | null): string {
	return cursor === null ? 'Ln --, Col --' : `Ln ${cursor.line}, Col ${cursor.column}`;
}

export function count_text(has_note: boolean, count: number, unit: string): string {
	return has_note ? `${count} ${unit}` : `-- ${unit}`;
}

export function saved_text(last_saved_at: number, now: number): string {
	return `Saved ${relative_time_label(last_saved_at, now)}`;
}

export function zoom_label(zoom_percent: number): string {
	return `Zoom ${zoom_percent}%. Reset zoom to 100%`;
}
