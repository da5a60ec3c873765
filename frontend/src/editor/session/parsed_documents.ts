import type { Node } from '@milkdown/prose/model';
import type { JSONRecord } from '@milkdown/transformer';

interface Parsed {
	markdown: string;
	doc: Node;
}

const MAX_NOTES = 64;
const MAX_CHARS = 2_000_000;

/**
 * The documents a window's editors parsed from notes, by note and text: a pane opened again for
 * the same text (the pane cache keeps only six live panes) takes the document instead of parsing
 * it once more. Each editor has its own schema, so a document travels as its JSON.
 */
export class ParsedDocuments {
	readonly #entries = new Map<string, Parsed>();
	#chars = 0;

	/** The document parsed from exactly this text of the note, or null. */
	take(vault_id: string | null, note_path: string, markdown: string): JSONRecord | null {
		const key = key_of(vault_id, note_path);
		const entry = this.#entries.get(key);
		if (entry === undefined || entry.markdown !== markdown) return null;
		// The most recently used come last.
		this.#entries.delete(key);
		this.#entries.set(key, entry);
		return entry.doc.toJSON() as JSONRecord;
	}

	keep(vault_id: string | null, note_path: string, markdown: string, doc: Node): void {
		const key = key_of(vault_id, note_path);
		this.#forget(key);
		if (markdown.length > MAX_CHARS) return;
		this.#entries.set(key, { markdown, doc });
		this.#chars += markdown.length;
		for (const oldest of this.#entries.keys()) {
			if (this.#entries.size <= MAX_NOTES && this.#chars <= MAX_CHARS) break;
			this.#forget(oldest);
		}
	}

	get size(): number {
		return this.#entries.size;
	}

	#forget(key: string): void {
		const entry = this.#entries.get(key);
		if (entry === undefined) return;
		this.#entries.delete(key);
		this.#chars -= entry.markdown.length;
	}
}

const key_of = (vault_id: string | null, note_path: string) => `${vault_id ?? ''}::${note_path}`;
