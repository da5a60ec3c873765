import type { HeadingEntry } from '../editor/editor_types';

export type OutlineStatus = 'no_note' | 'reading' | 'ready';

export const MAX_OUTLINE_DEPTH = 5;

export function outline_status(open_note_path: string | null, outline_note_path: string | null): OutlineStatus {
	if (open_note_path === null) return 'no_note';
	return open_note_path === outline_note_path ? 'ready' : 'reading';
}

/** Depth below the shallowest heading of the list. */
export function heading_depth(headings: readonly HeadingEntry[], heading: HeadingEntry): number {
	const top = Math.min(...headings.map((entry) => entry.level));
	return heading.level - top;
}

/** The last heading at or before the caret; null without a caret or before the first heading. */
export function active_heading_index(headings: readonly HeadingEntry[], caret: number | null): number | null {
	if (caret === null) return null;
	let active: number | null = null;
	for (const heading of headings) {
		if (heading.pos > caret) break;
		active = heading.index;
	}
	return active;
}

/** The row the outline's keys move to, or null for a key it leaves alone. */
export function next_row(key: string, focused: number | null, active: number | null, count: number): number | null {
	if (count === 0) return null;
	const clamp = (index: number) => Math.max(0, Math.min(count - 1, index));
	switch (key) {
		case 'ArrowDown':
			return focused === null ? clamp(active ?? 0) : clamp(focused + 1);
		case 'ArrowUp':
			return focused === null ? clamp(active ?? 0) : clamp(focused - 1);
		case 'Home':
			return 0;
		case 'End':
			return count - 1;
		default:
			return null;
	}
}

export function heading_label(text: string): string {
	const trimmed = text.trim();
	return trimmed === '' ? 'Untitled heading' : trimmed;
}
