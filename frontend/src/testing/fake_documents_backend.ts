// Files with contents and modification times behind the notes port and the external-notes port,
// answering like the back end: guarded writes refused with its conflict texts, exclusive creates,
// missing files in the system's words. Vault paths are relative; absolute paths are outside files.
import { vi } from 'vitest';
import type { NoteMeta, NoteMetaReading } from '../notes/notes_types';
import { failure } from './fake_notes_port';

export interface FakeFile {
	markdown: string;
	mtime_ms: number;
}

const MISSING = 'No such file or directory (os error 2)';

function meta_of(path: string, file: FakeFile): NoteMeta {
	const name = path.slice(path.lastIndexOf('/') + 1);
	return {
		id: path,
		path,
		name,
		title: name.replace(/\.md$/, ''),
		mtime_ms: file.mtime_ms,
		size_bytes: file.markdown.length
	};
}

export class FakeDocumentsBackend {
	readonly vault_id: string;
	readonly files = new Map<string, FakeFile>();
	#clock = 1_000;

	constructor(vault_id = 'v', files: Record<string, string> = {}) {
		this.vault_id = vault_id;
		for (const [path, markdown] of Object.entries(files)) this.put(path, markdown);
	}

	/** Writes a file as another program would: a new time, no announcement. */
	put(path: string, markdown: string): FakeFile {
		const file = { markdown, mtime_ms: (this.#clock += 1_000) };
		this.files.set(path, file);
		return file;
	}

	text(path: string): string | undefined {
		return this.files.get(path)?.markdown;
	}

	#guarded_write(command: string, path: string, markdown: string, expected: number | null | undefined): number {
		const file = this.files.get(path);
		if (expected !== null && expected !== undefined) {
			if (file === undefined) throw new Error('conflict:file_missing');
			if (file.mtime_ms !== expected) throw new Error('conflict:mtime_mismatch');
		}
		if (file === undefined && command === 'write_external_note') throw new Error(`cannot open ${path}: ${MISSING}`);
		return this.put(path, markdown).mtime_ms;
	}

	#vault(command: string, vault_id: string): void {
		if (vault_id !== this.vault_id) throw failure(command, 'vault not found');
	}

	notes_port() {
		const wrapped = <A extends unknown[], R>(command: string, work: (...args: A) => R) =>
			vi.fn(async (vault_id: string, ...args: A): Promise<Awaited<R>> => {
				this.#vault(command, vault_id);
				try {
					return await work(...args);
				} catch (error) {
					throw failure(command, (error as Error).message);
				}
			});
		const read = (path: string) => {
			const file = this.files.get(path);
			if (file === undefined) throw new Error(MISSING);
			return file;
		};
		return {
			read_note: wrapped('read_note', (path: string) => {
				const file = read(path);
				return { meta: meta_of(path, file), markdown: file.markdown };
			}),
			read_note_meta: wrapped('read_note_meta', (path: string) => meta_of(path, read(path))),
			read_notes_meta: wrapped('read_notes_meta', (paths: readonly string[]) =>
				paths.map((path): NoteMetaReading => {
					const file = this.files.get(path);
					return file === undefined ? { error: MISSING } : { meta: meta_of(path, file) };
				})
			),
			write_note: wrapped('write_note', (path: string, markdown: string, expected?: number | null) =>
				this.#guarded_write('write_note', path, markdown, expected)
			),
			create_note: wrapped('create_note', (path: string, markdown: string) => {
				if (this.files.has(path)) throw new Error('note already exists');
				return meta_of(path, this.put(path, markdown));
			}),
			rename_note: wrapped('rename_note', (from: string, to: string): void => {
				const file = read(from);
				if (this.files.has(to) && to !== from) throw new Error('destination already exists');
				this.files.delete(from);
				this.files.set(to, file);
			}),
			delete_note: wrapped('delete_note', (path: string): void => {
				read(path);
				this.files.delete(path);
			}),
			resolve_wiki_link: wrapped('resolve_note_link', (_source: string, raw: string) => `${raw}.md`)
		};
	}

	/** The single-file commands reject with the back end's own text. */
	external_notes_port() {
		const bare = <A extends unknown[], R>(work: (...args: A) => R) =>
			vi.fn(async (...args: A): Promise<Awaited<R>> => await work(...args));
		const existing = (path: string) => {
			const file = this.files.get(path);
			if (file === undefined) throw new Error(`cannot open ${path}: ${MISSING}`);
			return file;
		};
		return {
			choose_open_path: vi.fn(async (): Promise<string | null> => null),
			choose_save_path: vi.fn(async (_default_path: string): Promise<string | null> => null),
			read_note: bare((path: string) => {
				const file = existing(path);
				return { meta: meta_of(path, file), markdown: file.markdown };
			}),
			read_note_meta: bare((path: string) => meta_of(path, existing(path))),
			write_note: bare((path: string, markdown: string, expected?: number | null): number | null =>
				this.#guarded_write('write_external_note', path, markdown, expected)
			),
			create_note: bare((path: string, markdown: string, overwrite: boolean) => {
				if (this.files.has(path) && !overwrite) throw new Error('note already exists');
				return meta_of(path, this.put(path, markdown));
			})
		};
	}
}
