import { describe, expect, it, vi } from 'vitest';
import { OpStore } from '../core/op_store.svelte';
import type { NoteMeta } from '../core/note_records';
import { EditorStore } from '../editor/editor_store.svelte';
import { deferred } from '../testing/deferred';
import { use_sessions } from '../testing/editor_session_fixture';
import { FakeDocumentsBackend } from '../testing/fake_documents_backend';
import { failure } from '../testing/fake_notes_port';
import { next_untitled_title, NoteService, OPEN_DOCUMENT_OVERWRITE_ERROR } from './note_service';

/** An editor pane in miniature: typed text, revisions, and the dirty flag it reports to the store. */
class FakePane {
	text: string | null = null;
	note_id = '';
	revision = 0;
	constructor(private readonly store: EditorStore) {}
	type(text: string): void {
		this.text = text;
		this.revision += 1;
		this.store.set_dirty(this.note_id, true);
	}
	flush = () => (this.text === null ? null : { note_id: this.note_id, markdown: this.text, revision: this.revision });
	mark_clean = vi.fn((path: string, revision?: number) => {
		if (path === this.note_id) this.store.set_dirty(path, revision !== this.revision);
	});
	rename_buffer = vi.fn((_old: string, path: string) => {
		this.note_id = path;
	});
}

function setup(files: Record<string, string> = {}, { vault = true } = {}) {
	const backend = new FakeDocumentsBackend('v', files);
	const notes_port = backend.notes_port();
	const external_notes_port = backend.external_notes_port();
	const editor_store = new EditorStore();
	const op_store = new OpStore();
	const pane = new FakePane(editor_store);
	const notes = new Map<string, NoteMeta>();
	const conflicts = new Set<string>();
	const written: string[] = [];
	const vault_store = { vault: vault ? { id: 'v', path: '/vault', is_scratch: false } : null };
	const service = new NoteService({
		notes_port,
		external_notes_port,
		vault_store,
		notes_store: {
			add_note: (meta) => void notes.set(meta.path, meta),
			remove_note: (id) => void notes.delete(id),
			rename_note: (from, to) => {
				const meta = notes.get(from);
				notes.delete(from);
				if (meta) notes.set(to, { ...meta, id: to, path: to });
			},
			has_note: (path) => notes.has(path)
		},
		editor_store,
		op_store,
		editor_service: pane,
		now_ms: () => 5_000,
		on_file_written: (path) => void written.push(path),
		has_conflict: (path) => conflicts.has(path)
	});
	const open = async (path: string) => {
		expect(await service.open_note(path)).toMatchObject({ status: 'opened' });
		pane.note_id = path;
		pane.text = null;
	};
	return {
		backend,
		notes_port,
		external_notes_port,
		editor_store,
		op_store,
		pane,
		notes,
		conflicts,
		written,
		vault_store,
		service,
		open
	};
}

describe('opening', () => {
	it('reads a vault note into the editor store and keeps it in the notes store', async () => {
		const { service, editor_store, op_store, notes } = setup({ 'day/a.md': '# A' });
		expect(await service.open_note('day/a.md')).toEqual({ status: 'opened', selected_folder_path: 'day' });
		expect(editor_store.open_note).toMatchObject({ markdown: '# A', buffer_id: 'day/a.md', is_dirty: false });
		expect(notes.has('day/a.md')).toBe(true);
		expect(op_store.get('note.open:day/a.md').status).toBe('success');
	});

	it('reads nothing for the note already open, unless asked to reload it', async () => {
		const { service, notes_port, editor_store, backend, open } = setup({ 'a.md': 'one' });
		await open('a.md');
		backend.put('a.md', 'two');
		await service.open_note('a.md');
		expect(notes_port.read_note).toHaveBeenCalledTimes(1);
		await service.open_note('a.md', false, { force_reload: true });
		expect(editor_store.open_note).toMatchObject({ markdown: 'two', buffer_id: 'a.md:reload:5000' });
	});

	it('an open takes the text read ahead once; any later open reads the file again', async () => {
		const { service, notes_port, editor_store, backend } = setup({ 'a.md': 'one', 'b.md': 'B' });
		const ahead = service.read_ahead('v', 'a.md');
		expect(await ahead).toMatchObject({ meta: { path: 'a.md' }, markdown: 'one' });
		backend.put('a.md', 'two');
		await service.open_note('a.md');
		expect(editor_store.open_note).toMatchObject({ markdown: 'one' });
		expect(notes_port.read_note).toHaveBeenCalledTimes(1);
		service.clear_open_note();
		await service.open_note('a.md');
		expect(editor_store.open_note).toMatchObject({ markdown: 'two' });
		// Another note's open drops it, so it is never an old copy later.
		service.clear_open_note();
		void service.read_ahead('v', 'a.md');
		backend.put('a.md', 'three');
		await service.open_note('b.md');
		await service.open_note('a.md');
		expect(editor_store.open_note).toMatchObject({ markdown: 'three' });
	});

	it('an early read that failed is asked again by the open', async () => {
		const { service, notes_port, editor_store } = setup({ 'a.md': 'A' });
		notes_port.read_note.mockImplementationOnce(() => Promise.reject('root not known'));
		expect(await service.read_ahead('v', 'a.md')).toBeNull();
		expect(await service.open_note('a.md')).toMatchObject({ status: 'opened' });
		expect(editor_store.open_note).toMatchObject({ markdown: 'A' });
		expect(notes_port.read_note).toHaveBeenCalledTimes(2);
	});

	it('lets only the newest of two opens reach the editor', async () => {
		const { service, notes_port, editor_store, op_store } = setup({ 'a.md': 'A', 'b.md': 'B' });
		const held = deferred<{ meta: NoteMeta; markdown: string }>();
		notes_port.read_note.mockImplementationOnce(() => held.promise);
		const first = service.open_note('a.md');
		const second = service.open_note('b.md');
		held.resolve({
			meta: { id: 'a.md', path: 'a.md', name: 'a.md', title: 'a', mtime_ms: 1, size_bytes: 1 },
			markdown: 'A'
		});
		expect(await first).toEqual({ status: 'skipped' });
		expect(await second).toMatchObject({ status: 'opened' });
		expect(editor_store.open_note?.meta.id).toBe('b.md');
		expect(op_store.pending_keys('note.open:')).toEqual([]);
		expect(op_store.get('note.open:a.md').status).toBe('idle');
	});

	it.each([
		['with cleanup, forgets the note', { cleanup_if_missing: true }, 'not_found', false],
		['without cleanup, fails', {}, 'failed', true]
	])('a note deleted outside the program, %s', async (_, options, status, kept) => {
		const { service, notes, op_store } = setup({ 'a.md': 'A' });
		await service.open_note('a.md');
		service.clear_open_note();
		notes.set('gone.md', notes.get('a.md')!);
		expect(await service.open_note('gone.md', false, options)).toMatchObject({ status });
		expect(notes.has('gone.md')).toBe(kept);
		expect(op_store.get('note.open:gone.md').status).toBe(kept ? 'error' : 'success');
	});

	it('a wiki link to a missing note creates it, or reads the one another window just created', async () => {
		const { service, notes_port, backend, editor_store } = setup();
		expect(await service.open_wiki_link('Idea.md')).toMatchObject({ status: 'opened' });
		expect(backend.text('Idea.md')).toBe('');
		notes_port.create_note.mockImplementationOnce(async () => {
			backend.put('Other.md', 'from the other window');
			throw new Error('Desktop shell invoke failed: create_note: note already exists');
		});
		await service.open_wiki_link('Other.md');
		expect(editor_store.open_note?.markdown).toBe('from the other window');
	});

	it('a file outside any vault opens without a vault and stays out of the notes store', async () => {
		const { service, editor_store, notes } = setup({ '/home/u/x.md': 'X' }, { vault: false });
		expect(await service.open_note('/home/u/x.md')).toEqual({ status: 'opened', selected_folder_path: null });
		expect(editor_store.open_note?.markdown).toBe('X');
		expect(notes.size).toBe(0);
		expect(await service.open_note('a.md')).toEqual({ status: 'skipped' });
	});
});

describe('looking notes up', () => {
	it('looks many notes up at once: the vault’s in one command, files outside each by itself', async () => {
		const { service, notes_port } = setup({ 'a.md': 'A', 'day/b.md': 'B', '/out/c.md': 'C' });
		const paths = ['a.md', 'gone.md', '/out/c.md', '/out/gone.md', 'day/b.md'];
		const found = await service.get_notes_meta(paths);
		expect(found.map((lookup) => lookup.status)).toEqual(['found', 'missing', 'found', 'missing', 'found']);
		expect(found.map((lookup) => (lookup.status === 'found' ? lookup.meta.path : null))).toEqual([
			'a.md',
			null,
			'/out/c.md',
			null,
			'day/b.md'
		]);
		expect(notes_port.read_notes_meta.mock.calls).toEqual([['v', ['a.md', 'gone.md', 'day/b.md']]]);
		expect(notes_port.read_note_meta).not.toHaveBeenCalled();
	});

	it('keeps a note it cannot read apart from a missing one; without a vault only files outside are found', async () => {
		const { service, notes_port } = setup({ 'a.md': 'A' });
		notes_port.read_notes_meta.mockResolvedValueOnce([
			{ error: 'Is a directory (os error 21)' },
			{ error: 'No such file or directory (os error 2)' }
		]);
		expect(await service.get_notes_meta(['folder.md', 'gone.md'])).toEqual([
			{ status: 'failed', error: 'Is a directory (os error 21)' },
			{ status: 'missing' }
		]);
		const refusal = failure('read_notes_meta', 'Permission denied (os error 13)');
		notes_port.read_notes_meta.mockRejectedValueOnce(refusal);
		expect(await service.get_notes_meta(['a.md', 'b.md'])).toEqual([
			{ status: 'failed', error: refusal },
			{ status: 'failed', error: refusal }
		]);
		expect(await service.get_notes_meta([])).toEqual([]);

		const outside = setup({ '/out/c.md': 'C' }, { vault: false });
		const lookups = await outside.service.get_notes_meta(['a.md', '/out/c.md']);
		expect(lookups.map((lookup) => lookup.status)).toEqual(['missing', 'found']);
		expect(outside.notes_port.read_notes_meta).not.toHaveBeenCalled();
	});
});

describe('saving', () => {
	it('writes the flushed text guarded by the time it was read, and marks the note clean', async () => {
		const { service, backend, pane, editor_store, written, open } = setup({ 'a.md': 'old' });
		await open('a.md');
		pane.type('new');
		const result = await service.save_note();
		expect(result).toEqual({
			status: 'saved',
			saved_path: 'a.md',
			saved_mtime_ms: backend.files.get('a.md')!.mtime_ms
		});
		expect(backend.text('a.md')).toBe('new');
		expect(editor_store.open_note).toMatchObject({ is_dirty: false, markdown: 'new' });
		expect(editor_store.last_saved_at).toBe(backend.files.get('a.md')!.mtime_ms);
		expect(written).toEqual(['a.md']);
	});

	it('lets the editor write a large note ahead first, and saves the text it stands at then', async () => {
		const { service, backend, pane, open } = setup({ 'a.md': 'old' });
		await open('a.md');
		pane.type('typed');
		const settled = deferred<void>();
		const settle = vi.fn(() => settled.promise);
		Object.assign(pane, { settle });
		const saving = service.save_note();
		await Promise.resolve();
		expect(backend.text('a.md')).toBe('old');
		pane.type('typed, and more while it was written');
		settled.resolve();
		expect(await saving).toMatchObject({ status: 'saved' });
		expect(settle).toHaveBeenCalledTimes(1);
		expect(backend.text('a.md')).toBe('typed, and more while it was written');
	});

	it.each([
		['the editor pane reports it', true],
		['only the store holds it', false]
	])('text typed while the write is in flight stays dirty and goes with the next save: %s', async (_, with_pane) => {
		const { service, backend, notes_port, pane, editor_store, open } = setup({ 'a.md': 'old' });
		await open('a.md');
		const type = (text: string) => {
			if (with_pane) pane.type(text);
			editor_store.set_markdown('a.md', text);
			editor_store.set_dirty('a.md', true);
		};
		type('first');
		const gate = deferred<void>();
		const write = notes_port.write_note.getMockImplementation()!;
		notes_port.write_note.mockImplementationOnce(async (...args) => {
			await gate.promise;
			return write(...args);
		});
		const saving = service.save_note();
		type('first and more');
		gate.resolve();
		expect(await saving).toMatchObject({ status: 'saved' });
		expect(backend.text('a.md')).toBe('first');
		expect(editor_store.open_note?.is_dirty).toBe(true);
		expect(await service.save_note()).toMatchObject({ status: 'saved' });
		expect(backend.text('a.md')).toBe('first and more');
		expect(editor_store.open_note?.is_dirty).toBe(false);
	});

	it('an outside change refuses the save as a conflict and keeps the file and the edits', async () => {
		const { service, backend, pane, editor_store, op_store, open } = setup({ 'a.md': 'old' });
		await open('a.md');
		backend.put('a.md', 'outside');
		pane.type('mine');
		expect(await service.save_note()).toEqual({ status: 'conflict' });
		expect(backend.text('a.md')).toBe('outside');
		expect(editor_store.open_note?.is_dirty).toBe(true);
		expect(op_store.get('note.save').status).toBe('success');
	});

	it('after "Keep my changes" the next save overwrites, and the one after is guarded again', async () => {
		const { service, backend, pane, open } = setup({ 'a.md': 'old' });
		await open('a.md');
		backend.put('a.md', 'outside');
		pane.type('mine');
		service.skip_mtime_guard('a.md');
		expect(await service.save_note()).toMatchObject({ status: 'saved' });
		expect(backend.text('a.md')).toBe('mine');
		backend.put('a.md', 'outside again');
		pane.type('mine again');
		expect(await service.save_note()).toEqual({ status: 'conflict' });
		expect(backend.text('a.md')).toBe('outside again');
	});

	it('a path marked in conflict is never written, even when its time still matches', async () => {
		const { service, backend, pane, conflicts, notes_port, open } = setup({ 'a.md': 'old' });
		await open('a.md');
		pane.type('mine');
		conflicts.add('a.md');
		expect(await service.save_note()).toEqual({ status: 'conflict' });
		expect(notes_port.write_note).not.toHaveBeenCalled();
		expect(backend.text('a.md')).toBe('old');
	});

	it('overlapping saves of one note, and a stale copy of a tab saved after, are no conflict with our own writes', async () => {
		const { service, backend, pane, editor_store, open } = setup({ 'a.md': 'old' });
		await open('a.md');
		const stale = editor_store.open_note!;
		pane.type('one');
		const first = service.save_note();
		pane.type('two');
		const second = service.save_note();
		expect([await first, await second].map((result) => result.status)).toEqual(['saved', 'saved']);
		expect(backend.text('a.md')).toBe('two');
		service.clear_open_note();
		expect(await service.write_background_note({ ...stale, markdown: 'three', is_dirty: true })).toMatchObject({
			status: 'saved'
		});
		expect(backend.text('a.md')).toBe('three');
	});

	it.each([
		['no vault is open for a vault note', 'no vault is open'],
		['the back end refuses it', 'disk full']
	])('a save that cannot run is a failure: %s', async (_, error) => {
		const { service, vault_store, pane, notes_port, op_store, editor_store, open } = setup({ 'a.md': 'old' });
		await open('a.md');
		pane.type('mine');
		if (error === 'disk full') notes_port.write_note.mockRejectedValueOnce(new Error('disk full'));
		else vault_store.vault = null;
		expect(await service.save_note()).toEqual({ status: 'failed', error });
		expect(op_store.get('note.save')).toMatchObject({ status: 'error', error });
		expect(editor_store.open_note?.is_dirty).toBe(true);
	});

	it('a draft is saved only through save-as', async () => {
		const { service, notes_port, editor_store } = setup();
		service.create_new_note(['Untitled-2']);
		expect(editor_store.open_note?.meta).toMatchObject({ path: 'draft:5000:Untitled-3', title: 'Untitled-3' });
		expect(await service.save_note()).toEqual({ status: 'skipped' });
		expect(notes_port.write_note).not.toHaveBeenCalled();
	});

	it('a file outside any vault is written in place, its guard the time it was read', async () => {
		const { service, backend, pane, open } = setup({ '/x/a.md': 'old' }, { vault: false });
		await open('/x/a.md');
		pane.type('new');
		expect(await service.save_note()).toMatchObject({ status: 'saved', saved_path: '/x/a.md' });
		expect(backend.text('/x/a.md')).toBe('new');
		backend.files.delete('/x/a.md');
		pane.type('newer');
		expect(await service.save_note()).toMatchObject({ status: 'failed', error: 'conflict:file_missing' });
		expect(backend.files.has('/x/a.md')).toBe(false);
	});

	it('a file outside any vault written without a time to read back is saved, and guarded again by its time', async () => {
		const { service, backend, pane, open, external_notes_port, editor_store } = setup(
			{ '/x/a.md': 'old' },
			{ vault: false }
		);
		await open('/x/a.md');
		// The write happened; only the time of the file could not be read after it.
		external_notes_port.write_note.mockImplementationOnce(async (path, markdown) => {
			backend.put(path, markdown);
			return null;
		});
		pane.type('new');
		expect(await service.save_note()).toMatchObject({ status: 'saved', saved_path: '/x/a.md' });
		expect(editor_store.open_note?.meta.mtime_ms).toBe(backend.files.get('/x/a.md')?.mtime_ms);
		expect(editor_store.open_note?.is_dirty).toBe(false);
		backend.put('/x/a.md', 'outside');
		pane.type('newer');
		expect(await service.save_note()).toMatchObject({ status: 'conflict' });
		expect(backend.text('/x/a.md')).toBe('outside');
	});
});

describe('save-as', () => {
	it.each([
		['a name without extension gets ".md" and replaces nothing', '/docs/plan', true, 'conflict', 'old plan'],
		['the exact name, with overwrite allowed, replaces the file', '/docs/plan.md', true, 'saved', 'draft text'],
		['the exact name without overwrite replaces nothing', '/docs/plan.md', false, 'conflict', 'old plan']
	])('%s', async (_, target, overwrite, status, on_disk) => {
		const { service, backend, pane, editor_store } = setup({ '/docs/plan.md': 'old plan' });
		service.create_new_note([]);
		pane.note_id = editor_store.open_note!.meta.id;
		pane.type('draft text');
		expect(await service.save_note_as(target, overwrite)).toMatchObject({ status });
		expect(backend.text('/docs/plan.md')).toBe(on_disk);
	});

	it.each([
		['/vault/notes/idea', 'notes/idea.md'],
		// A Markdown extension the save dialog accepts is kept, where a rename adds ".md".
		['/vault/notes/todo.txt', 'notes/todo.txt']
	])('a draft saved inside the vault as %s becomes the vault note %s', async (target, saved_path) => {
		const { service, backend, pane, editor_store, notes } = setup();
		service.create_new_note([]);
		pane.note_id = editor_store.open_note!.meta.id;
		pane.type('hello');
		expect(await service.save_note_as(target, true)).toMatchObject({ status: 'saved', saved_path });
		expect(backend.text(saved_path)).toBe('hello');
		expect(editor_store.open_note).toMatchObject({ meta: { id: saved_path }, is_dirty: false });
		expect(pane.rename_buffer).toHaveBeenCalledWith('draft:5000:Untitled-1', saved_path);
		expect(notes.has(saved_path)).toBe(true);
	});

	it('refuses a relative target', async () => {
		const { service } = setup({ 'a.md': 'A' });
		await service.open_note('a.md');
		expect(await service.save_note_as('plan.md', true)).toEqual({
			status: 'failed',
			error: 'save target must be an absolute path'
		});
	});
});

describe('renaming and deleting', () => {
	it.each([
		['a typed ".md" is not doubled', 'b.md', 'b.md'],
		['a name with another extension still gets ".md": a vault note is a ".md" file', 'todo.txt', 'todo.txt.md'],
		['a change of letter case only is no conflict', 'A', 'A.md']
	])('%s', async (_, typed, expected) => {
		const { service, backend, notes, editor_store, open } = setup({ 'a.md': 'A' });
		await open('a.md');
		expect(await service.rename_note(notes.get('a.md')!, typed, false)).toEqual({ status: 'renamed' });
		expect([...backend.files.keys()]).toEqual([expected]);
		expect(editor_store.open_note?.meta.path).toBe(expected);
	});

	it('asks before replacing another note, and never replaces the open one', async () => {
		const { service, backend, notes, open } = setup({ 'a.md': 'A', 'b.md': 'B' });
		await service.open_note('a.md');
		await open('b.md');
		const a = notes.get('a.md')!;
		expect(await service.rename_note(a, 'b', false)).toEqual({ status: 'conflict' });
		expect(await service.rename_note(a, 'b', true)).toEqual({ status: 'failed', error: OPEN_DOCUMENT_OVERWRITE_ERROR });
		service.clear_open_note();
		expect(await service.rename_note(a, 'b', true)).toEqual({ status: 'renamed' });
		expect(Object.fromEntries([...backend.files].map(([path, file]) => [path, file.markdown]))).toEqual({
			'b.md': 'A'
		});
	});

	it('a failed delete keeps the open note and its edits', async () => {
		const { service, notes_port, pane, editor_store, op_store, notes, open } = setup({ 'a.md': 'A' });
		await open('a.md');
		pane.type('edits');
		editor_store.set_markdown('a.md', 'edits');
		notes_port.delete_note.mockRejectedValueOnce(new Error('Permission denied'));
		expect(await service.delete_note(notes.get('a.md')!)).toEqual({ status: 'failed', error: 'Permission denied' });
		expect(editor_store.open_note).toMatchObject({ markdown: 'edits', is_dirty: true });
		expect(op_store.get('note.delete').status).toBe('error');
		expect(await service.delete_note(notes.get('a.md')!)).toEqual({ status: 'deleted' });
		expect(editor_store.open_note).toBeNull();
	});
});

describe('draft titles', () => {
	it.each([
		[['Untitled', 'Untitled-7', 'Notes'], 'Untitled-8'],
		[['Notes'], 'Untitled-1'],
		[['Untitled'], 'Untitled-2'],
		[['Untitled-3'], 'Untitled-4'],
		[['untitled-9', 'Untitled-x'], 'Untitled-1']
	])('%j gives %s', (titles, expected) => {
		expect(next_untitled_title(titles)).toBe(expected);
	});
});

describe('the images of an untitled note saved into a folder', () => {
	const open_editor = use_sessions();

	/** A draft whose pane is a real editor holding the Markdown. */
	async function draft(markdown: string, files: Record<string, string> = {}) {
		const context = setup(files);
		context.service.create_new_note([]);
		const draft_id = context.editor_store.open_note!.meta.id;
		const editor = await open_editor(markdown, { note_path: draft_id });
		const { pane } = context;
		pane.note_id = draft_id;
		const flush = () => {
			const { markdown: text, revision } = editor.session.capture_markdown();
			context.editor_store.set_markdown(pane.note_id, text);
			return { note_id: pane.note_id, markdown: text, revision };
		};
		pane.flush = flush;
		Object.assign(pane, {
			rewrite_image_sources: (path: string, rewrite: (source: string) => string | null) =>
				path === pane.note_id && editor.session.rewrite_image_sources(rewrite) ? flush() : null
		});
		return { ...context, editor };
	}

	it.each([
		['a subfolder', '/vault/notes/deep/idea.md', 'notes/deep/idea.md', '![Shot](../../.assets/My%20Shot.png)'],
		['the vault folder', '/vault/idea.md', 'idea.md', '![Shot](.assets/My%20Shot.png)'],
		[
			'a folder outside the vault',
			'/home/u/docs/idea.md',
			'/home/u/docs/idea.md',
			'![Shot](../../../vault/.assets/My%20Shot.png)'
		]
	])('names the same files from %s', async (_, target, saved_path, image) => {
		const remote = '![r](https://example.org/r.png)';
		const markdown = `Start ![Shot](.assets/My%20Shot.png) text\n\n![1.00](.assets/dark.png#gh-dark-mode-only)\n\n${remote}\n`;
		const { service, backend, editor } = await draft(markdown);
		expect(await service.save_note_as(target, false)).toMatchObject({ status: 'saved', saved_path });
		const to_dark = image.replace('![Shot]', '![1.00]').replace('My%20Shot.png', 'dark.png#gh-dark-mode-only');
		const expected = `Start ${image} text\n\n${to_dark}\n\n${remote}\n`;
		expect(backend.text(saved_path)).toBe(expected);
		// The editor holds what was written: the next save writes the same links.
		expect(editor.session.get_markdown()).toBe(expected);
	});

	it('puts the old links back when the save fails', async () => {
		const markdown = 'Start ![Shot](.assets/shot.png) text\n';
		const { service, backend, editor } = await draft(markdown, { 'notes/idea.md': 'kept' });
		expect(await service.save_note_as('/vault/notes/idea.md', false)).toMatchObject({ status: 'conflict' });
		expect(backend.text('notes/idea.md')).toBe('kept');
		expect(editor.session.get_markdown()).toBe(markdown);
	});

	it('leaves the links of a note that already has a place', async () => {
		const { service, backend, pane, editor_store } = setup({ 'a/n.md': '![x](pic.png)\n' });
		await service.open_note('a/n.md');
		pane.note_id = editor_store.open_note!.meta.id;
		const rewrite = vi.fn(() => null);
		Object.assign(pane, { rewrite_image_sources: rewrite });
		expect(await service.save_note_as('/vault/b/c/n.md', false)).toMatchObject({ status: 'saved' });
		expect(rewrite).not.toHaveBeenCalled();
		expect(backend.text('b/c/n.md')).toBe('![x](pic.png)\n');
	});
});
