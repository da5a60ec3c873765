// A notes port over an in-memory vault that answers like the back end's folder, note and move
// commands: the same records, page order and error texts, rejected the way the command wrapper
// rejects. Every method is a spy, so a test can also make one fail or wait.
import { vi } from 'vitest';
import type { NotesPort } from '../notes/notes_port';
import type { FolderContents, FolderMeta, MoveItem, MoveItemResult, NoteMeta } from '../notes/notes_types';

export type FakeNotesPort = { [K in keyof NotesPort]: ReturnType<typeof vi.fn<NotesPort[K]>> };

const parent_of = (path: string) => (path.includes('/') ? path.slice(0, path.lastIndexOf('/')) : '');
const name_of = (path: string) => path.slice(path.lastIndexOf('/') + 1);
const within = (path: string, folder: string) => folder !== '' && (path === folder || path.startsWith(`${folder}/`));
const join = (folder: string, name: string) => (folder === '' ? name : `${folder}/${name}`);

/** The listing's order: folders first, then names with A-Z folded, then exact bytes. */
function listing_order(a: { name: string; is_dir: boolean }, b: { name: string; is_dir: boolean }): number {
	if (a.is_dir !== b.is_dir) return a.is_dir ? -1 : 1;
	const fold = (text: string) => text.replace(/[A-Z]/g, (letter) => letter.toLowerCase());
	const [x, y] = [fold(a.name), fold(b.name)];
	if (x !== y) return x < y ? -1 : 1;
	return a.name < b.name ? -1 : a.name > b.name ? 1 : 0;
}

export function failure(command: string, text: string): Error {
	return new Error(`Desktop shell invoke failed: ${command}: ${text}`);
}

export class FakeVault {
	readonly id: string;
	readonly folders = new Set<string>();
	readonly notes = new Map<string, NoteMeta>();
	/** Other files, which make a folder "no_markdown". */
	readonly files = new Set<string>();

	constructor(id: string, paths: string[] = []) {
		this.id = id;
		for (const path of paths) this.add(path);
	}

	/** A path ending in "/" is a folder, one ending in ".md" a note, anything else a file. */
	add(path: string): void {
		const clean = path.replace(/\/$/, '');
		for (let folder = parent_of(clean); folder !== ''; folder = parent_of(folder)) this.folders.add(folder);
		if (path.endsWith('/')) this.folders.add(clean);
		else if (clean.endsWith('.md')) this.notes.set(clean, this.meta(clean));
		else this.files.add(clean);
	}

	meta(path: string): NoteMeta {
		const name = name_of(path).replace(/\.md$/, '');
		return { id: path, path, name, title: name, mtime_ms: 1_000, size_bytes: 10 };
	}

	is_dir(path: string): boolean {
		return path === '' || this.folders.has(path);
	}

	subtree(folder: string): FolderMeta['markdown_subtree'] {
		if ([...this.notes.keys()].some((path) => within(path, folder))) return 'has_markdown';
		return [...this.files].some((path) => within(path, folder)) ? 'no_markdown' : 'empty';
	}

	children(folder: string): { name: string; is_dir: boolean }[] {
		const direct = (path: string) => parent_of(path) === folder;
		return [
			...[...this.folders].filter(direct).map((path) => ({ name: name_of(path), is_dir: true })),
			...[...this.notes.keys()].filter(direct).map((path) => ({ name: name_of(path), is_dir: false }))
		].sort(listing_order);
	}

	/** Moves an entry and everything below it. */
	relocate(from: string, to: string): void {
		const move = (path: string) => (path === from ? to : to + path.slice(from.length));
		for (const path of [...this.folders].filter((entry) => within(entry, from))) {
			this.folders.delete(path);
			this.folders.add(move(path));
		}
		for (const path of [...this.notes.keys()].filter((entry) => within(entry, from))) {
			this.notes.delete(path);
			this.notes.set(move(path), this.meta(move(path)));
		}
		for (let folder = parent_of(to); folder !== ''; folder = parent_of(folder)) this.folders.add(folder);
	}

	remove(path: string): void {
		for (const folder of [...this.folders].filter((entry) => within(entry, path))) this.folders.delete(folder);
		for (const note of [...this.notes.keys()].filter((entry) => within(entry, path))) this.notes.delete(note);
	}
}

/** A port over the given vaults; an unknown vault id fails every command with "vault not found". */
export function fake_notes_port(...vaults: FakeVault[]): FakeNotesPort {
	const vault_of = (command: string, vault_id: string) => {
		const vault = vaults.find((entry) => entry.id === vault_id);
		if (vault === undefined) throw failure(command, 'vault not found');
		return vault;
	};

	const move_items = (
		vault: FakeVault,
		items: MoveItem[],
		target_folder: string,
		overwrite: boolean
	): MoveItemResult[] => {
		if (!vault.is_dir(target_folder)) throw failure('move_items', 'target is not a directory');
		const failures: MoveItemResult[] = [];
		const fail = (path: string, new_path: string, error: string) =>
			failures.push({ path, new_path, success: false, error });
		const seen = new Set<string>();
		const pending: (MoveItem & { new_path: string })[] = [];
		for (const item of items) {
			if (seen.has(item.path)) {
				fail(item.path, item.path, 'duplicate item path');
				continue;
			}
			seen.add(item.path);
			if (item.path === '') fail('', '', 'cannot move vault root');
			else if (item.is_folder && within(target_folder, item.path)) {
				fail(item.path, item.path, 'cannot move folder into itself');
			} else if (item.is_folder ? !vault.folders.has(item.path) : !vault.notes.has(item.path)) {
				fail(item.path, item.path, 'No such file or directory (os error 2)');
			} else {
				const new_path = join(target_folder, name_of(item.path));
				if (new_path === item.path) fail(item.path, new_path, 'item already in target folder');
				else pending.push({ ...item, new_path });
			}
		}
		const contained = new Set(
			items.flatMap((other) =>
				pending.some((folder) => folder.is_folder && other.path !== folder.path && within(other.path, folder.path))
					? [other.path]
					: []
			)
		);
		const outcomes: MoveItemResult[] = [];
		for (const move of pending) {
			if (contained.has(move.path)) {
				fail(move.path, move.new_path, 'item is contained within another moved folder');
				continue;
			}
			const exists = vault.folders.has(move.new_path) || vault.notes.has(move.new_path);
			if (exists && !overwrite) {
				outcomes.push({ path: move.path, new_path: move.new_path, success: false, error: 'target already exists' });
				continue;
			}
			if (exists) vault.remove(move.new_path);
			vault.relocate(move.path, move.new_path);
			outcomes.push({ path: move.path, new_path: move.new_path, success: true, error: null });
		}
		return [...failures, ...outcomes];
	};

	return {
		list_notes: vi.fn(async (vault_id) => {
			const vault = vault_of('list_notes', vault_id);
			return [...vault.notes.values()];
		}),
		list_folders: vi.fn(async (vault_id) => {
			const vault = vault_of('list_folders', vault_id);
			return [...vault.folders].sort();
		}),
		read_note: vi.fn(async (vault_id, note_id) => {
			const vault = vault_of('read_note', vault_id);
			const meta = vault.notes.get(note_id);
			if (meta === undefined) throw failure('read_note', 'No such file or directory (os error 2)');
			return { meta, markdown: '' };
		}),
		read_note_meta: vi.fn(async (vault_id, note_id) => {
			const vault = vault_of('read_note_meta', vault_id);
			const meta = vault.notes.get(note_id);
			if (meta === undefined) throw failure('read_note_meta', 'No such file or directory (os error 2)');
			return meta;
		}),
		read_notes_meta: vi.fn(async (vault_id, note_ids) => {
			const vault = vault_of('read_notes_meta', vault_id);
			return note_ids.map((note_id) => {
				const meta = vault.notes.get(note_id);
				return meta === undefined ? { error: 'No such file or directory (os error 2)' } : { meta };
			});
		}),
		resolve_wiki_link: vi.fn(async () => null),
		write_note: vi.fn(async (vault_id, note_id) => {
			const vault = vault_of('write_note', vault_id);
			vault.add(note_id);
			return 2_000;
		}),
		create_note: vi.fn(async (vault_id, note_path) => {
			const vault = vault_of('create_note', vault_id);
			if (vault.notes.has(note_path) || vault.folders.has(note_path))
				throw failure('create_note', 'note already exists');
			vault.add(note_path);
			return vault.meta(note_path);
		}),
		create_folder: vi.fn(async (vault_id, parent_path, folder_name) => {
			const vault = vault_of('create_folder', vault_id);
			if (!vault.is_dir(parent_path)) throw failure('create_folder', 'parent path is not a directory');
			if (folder_name === '' || /[/\\]/.test(folder_name) || folder_name.startsWith('.')) {
				throw failure('create_folder', 'invalid folder name');
			}
			vault.add(`${join(parent_path, folder_name)}/`);
		}),
		rename_note: vi.fn(async (vault_id, from, to) => {
			const vault = vault_of('rename_note', vault_id);
			if (vault.notes.has(to) && to !== from) throw failure('rename_note', 'note already exists');
			vault.relocate(from, to);
		}),
		delete_note: vi.fn(async (vault_id, note_id) => {
			const vault = vault_of('delete_note', vault_id);
			vault.notes.delete(note_id);
		}),
		list_folder_contents: vi.fn(async (vault_id, folder_path, offset, limit): Promise<FolderContents> => {
			const vault = vault_of('list_folder_contents', vault_id);
			if (!vault.is_dir(folder_path)) throw failure('list_folder_contents', 'not a directory');
			const children = vault.children(folder_path);
			const page = children.slice(offset, offset + limit);
			return {
				notes: page.filter((child) => !child.is_dir).map((child) => vault.meta(join(folder_path, child.name))),
				subfolders: page
					.filter((child) => child.is_dir)
					.map((child) => ({
						path: join(folder_path, child.name),
						markdown_subtree: vault.subtree(join(folder_path, child.name))
					})),
				total_count: children.length,
				has_more: offset + limit < children.length
			};
		}),
		rename_folder: vi.fn(async (vault_id, from_path, to_path) => {
			const vault = vault_of('rename_folder', vault_id);
			if (from_path === '' || to_path === '') throw failure('rename_folder', 'cannot rename vault root');
			if (!vault.folders.has(from_path)) throw failure('rename_folder', 'source is not a directory');
			if (vault.notes.has(to_path) || (vault.folders.has(to_path) && to_path !== from_path)) {
				throw failure('rename_folder', 'File exists (os error 17)');
			}
			vault.relocate(from_path, to_path);
		}),
		delete_folder: vi.fn(async (vault_id, folder_path) => {
			const vault = vault_of('delete_folder', vault_id);
			if (folder_path === '') throw failure('delete_folder', 'cannot delete vault root');
			if (!vault.folders.has(folder_path)) throw failure('delete_folder', 'path is not a directory');
			vault.remove(folder_path);
		}),
		get_folder_stats: vi.fn(async (vault_id, folder_path) => {
			const vault = vault_of('get_folder_stats', vault_id);
			if (!vault.is_dir(folder_path)) throw failure('get_folder_stats', 'not a directory');
			const below = (path: string) => folder_path === '' || (path !== folder_path && within(path, folder_path));
			return {
				note_count: [...vault.notes.keys()].filter(below).length,
				folder_count: [...vault.folders].filter(below).length
			};
		}),
		move_items: vi.fn(async (vault_id, items, target_folder, overwrite) => {
			const vault = vault_of('move_items', vault_id);
			return move_items(vault, items, target_folder, overwrite);
		})
	};
}
