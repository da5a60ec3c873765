import type { EditorService } from '../editor/editor_service';
import type { OutlineStore } from './outline_store.svelte';

/** Reads the active editor's headings into the outline store. */
export class OutlineService {
	readonly #editor: Pick<EditorService, 'list_headings'>;
	readonly #store: OutlineStore;

	constructor(editor: Pick<EditorService, 'list_headings'>, store: OutlineStore) {
		this.#editor = editor;
		this.#store = store;
	}

	refresh(): void {
		const { note_path, headings } = this.#editor.list_headings();
		if (note_path === null) this.#store.clear();
		else this.#store.set_headings(note_path, headings);
	}
}
