import type { HeadingEntry } from '../editor/editor_types';

function same_headings(a: readonly HeadingEntry[], b: readonly HeadingEntry[]): boolean {
	return (
		a.length === b.length &&
		a.every(
			(entry, i) =>
				entry.index === b[i].index && entry.level === b[i].level && entry.pos === b[i].pos && entry.text === b[i].text
		)
	);
}

/** The open document's top-level headings, and the note they were read from. */
export class OutlineStore {
	headings = $state.raw<HeadingEntry[]>([]);
	note_path = $state<string | null>(null);

	set_headings(note_path: string, headings: HeadingEntry[]): void {
		if (note_path === this.note_path && same_headings(headings, this.headings)) return;
		this.note_path = note_path;
		this.headings = headings;
	}

	clear(): void {
		if (this.note_path === null && this.headings.length === 0) return;
		this.note_path = null;
		this.headings = [];
	}
}
