import type { HeadingEntry, HeadingTarget } from '../editor_types';

function comparable(text: string): string {
	return text.replace(/\s+/g, ' ').trim().toLowerCase();
}

/**
 * The heading a target names, after edits may have moved it: the one at its index when level and
 * text still match; else the only one with that level and text; else the one at its index with
 * that level; else the first with that level and text.
 */
export function find_heading(headings: readonly HeadingEntry[], target: HeadingTarget): HeadingEntry | null {
	const text = comparable(target.text);
	const matches = (heading: HeadingEntry) => heading.level === target.level && comparable(heading.text) === text;
	const at_index = headings[target.index];
	if (at_index !== undefined && matches(at_index)) return at_index;
	const same = headings.filter(matches);
	if (same.length === 1) return same[0];
	if (at_index !== undefined && at_index.level === target.level) return at_index;
	return same[0] ?? null;
}
