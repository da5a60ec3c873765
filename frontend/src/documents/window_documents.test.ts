import { describe, expect, it, vi } from 'vitest';
import { OpStore } from '../core/op_store.svelte';
import { EditorStore } from '../editor/editor_store.svelte';
import { TabStore } from '../tabs/tab_store.svelte';
import { FakeDocumentsBackend } from '../testing/fake_documents_backend';
import { NoteService } from './note_service';
import { create_window_documents } from './window_documents';

async function setup(files: Record<string, string>, open: string[]) {
	const backend = new FakeDocumentsBackend('v', files);
	const editor_store = new EditorStore();
	const tab_store = new TabStore();
	const editor_service = { flush: () => null, mark_clean: vi.fn(), rename_buffer: vi.fn() };
	const note_service = new NoteService({
		notes_port: backend.notes_port(),
		external_notes_port: backend.external_notes_port(),
		vault_store: { vault: { id: 'v', path: '/vault', is_scratch: false } },
		notes_store: { add_note: () => {}, remove_note: () => {}, rename_note: () => {}, has_note: () => false },
		editor_store,
		op_store: new OpStore(),
		editor_service,
		now_ms: () => 9,
		on_file_written: () => {}
	});
	for (const path of open) {
		await note_service.open_note(path);
		tab_store.open_tab(path, path);
		tab_store.set_cached_note(path, editor_store.open_note!);
	}
	const documents = create_window_documents({ editor_store, editor_service, tab_store, note_service });
	return { backend, editor_store, tab_store, editor_service, documents };
}

describe('the window documents', () => {
	it('follow a rename of the open note in the editor and its tab', async () => {
		const { documents, editor_store, tab_store, editor_service } = await setup({ 'a.md': 'A' }, ['a.md']);
		documents.rename_open_note('a.md', 'day/a.md');
		documents.move_tab('a.md', 'day/a.md');
		expect(editor_service.rename_buffer).toHaveBeenCalledWith('a.md', 'day/a.md');
		expect(editor_store.open_note?.meta.path).toBe('day/a.md');
		expect(tab_store.active_tab?.id).toBe('day/a.md');
		expect(documents.find_tab('day/a.md')).toEqual({ is_active: true, is_dirty: false });
		expect(documents.find_tab('A.md')).toBeNull();
	});

	it('read a clean open note again when it changed on disk', async () => {
		const { documents, editor_store, backend } = await setup({ 'a.md': 'A' }, ['a.md']);
		backend.put('a.md', 'changed');
		documents.reload_open_note('a.md');
		await vi.waitFor(() => expect(editor_store.open_note?.markdown).toBe('changed'));
		expect(editor_store.open_note?.buffer_id).toBe('a.md:reload:9');
	});

	it.each([
		['its text changed', true, true],
		['only its attributes changed', false, false]
	])('mark a dirty note in conflict when %s', async (_, rewrite, marked) => {
		const { documents, tab_store, backend } = await setup({ 'a.md': 'A' }, ['a.md']);
		if (rewrite) backend.put('a.md', 'outside');
		documents.mark_conflict('a.md');
		await vi.waitFor(() => expect(tab_store.has_conflict('a.md')).toBe(marked));
		await new Promise((resolve) => setTimeout(resolve, 0));
		expect(tab_store.has_conflict('a.md')).toBe(marked);
	});

	it('close the tab of a vanished note and show the next one', async () => {
		const { documents, editor_store, tab_store } = await setup({ 'a.md': 'A', 'b.md': 'B' }, ['a.md', 'b.md']);
		documents.remove_tab('b.md');
		expect(tab_store.tabs.map((tab) => tab.id)).toEqual(['a.md']);
		await vi.waitFor(() => expect(editor_store.open_note?.meta.path).toBe('a.md'));
	});

	it('go on with a new draft when the open note went with its folder', async () => {
		const { documents, editor_store, tab_store } = await setup({ 'day/a.md': 'A' }, ['day/a.md']);
		tab_store.remove_tab_by_path('day/a.md');
		documents.replace_open_note_after_folder_delete(true);
		expect(editor_store.open_note?.meta.path).toBe('draft:9:Untitled-1');
		expect(tab_store.active_tab?.id).toBe('draft:9:Untitled-1');
	});

	it('number the new draft after the drafts already open', async () => {
		const { documents, editor_store, tab_store } = await setup({ 'day/a.md': 'A' }, ['day/a.md']);
		tab_store.open_tab('draft:3:Untitled-4', 'Untitled-4');
		tab_store.remove_tab_by_path('day/a.md');
		documents.replace_open_note_after_folder_delete(true);
		expect(editor_store.open_note?.meta.path).toBe('draft:9:Untitled-5');
		expect(tab_store.tabs.map((tab) => tab.title)).toEqual(['Untitled-4', 'Untitled-5']);
	});
});
