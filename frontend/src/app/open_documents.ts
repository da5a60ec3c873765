import type { EditorService } from '../editor/editor_service';
import type { EditorStore } from '../editor/editor_store.svelte';
import { NO_OPEN_DOCUMENTS, type OpenDocuments } from '../notes/open_documents';

/**
 * The window's open documents as the notes feature sees them: the editor's open note, its
 * buffer following renames and moves, and the open note closed when its file vanished. The tabs,
 * reloading, conflict marks and new drafts belong to the note and tab services, which take the
 * other members' places when the window has tabs.
 */
export function window_documents(editor_store: EditorStore, editor_service: Pick<EditorService, 'rename_buffer'>) {
	const documents: OpenDocuments = {
		...NO_OPEN_DOCUMENTS,
		open_note: () => {
			const open = editor_store.open_note;
			return open === null ? null : { path: open.meta.path, is_dirty: open.is_dirty };
		},
		rename_open_note: (from, to) => {
			editor_service.rename_buffer(from, to);
			editor_store.update_open_note_path(to);
		},
		// Without tabs nothing else shows the deleted folder's note: the editor lets it go.
		replace_open_note_after_folder_delete: (open_note_was_inside) => {
			if (open_note_was_inside) editor_store.clear_open_note();
		},
		clear_open_note: () => editor_store.clear_open_note()
	};
	return documents;
}
