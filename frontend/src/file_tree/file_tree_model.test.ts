// @vitest-environment node
import { describe, expect, it } from 'vitest';
import {
	build_file_tree,
	flatten_file_tree,
	scope_file_tree_rows,
	sort_file_tree,
	type FileTreeRow,
	type FlattenInput,
	type FolderLoadState,
	type FolderPagination
} from './file_tree_model';
import { ACCEPT_ALL, build_tree_filter } from './tree_filters';
import { folder, note } from '../testing/notes_fixtures';
import type { FolderMeta, NoteMeta } from '../notes/notes_types';

function input(notes: NoteMeta[], folders: FolderMeta[], view: Partial<FlattenInput> = {}): FlattenInput {
	return {
		notes,
		folders,
		expanded_paths: new Set(),
		load_states: new Map(),
		error_messages: new Map(),
		pagination: new Map(),
		filter: ACCEPT_ALL,
		...view
	};
}

/** Each row as its id and depth, a compact picture of what the tree shows. */
const shown = (rows: FileTreeRow[]) => rows.map((row) => `${'  '.repeat(row.depth)}${row.id}`);

const page = (loaded_count: number, total_count: number, extra: Partial<FolderPagination> = {}): FolderPagination => ({
	loaded_count,
	total_count,
	load_state: 'idle',
	error_message: null,
	...extra
});

describe('build_file_tree', () => {
	it('makes the folders of note paths, marked as holding Markdown', () => {
		const root = build_file_tree([note('a/b.md'), note('a/c/d.md')], []);
		const a = root.children.get('a')!;
		expect(a).toMatchObject({ name: 'a', path: 'a', is_folder: true, markdown_subtree: 'has_markdown' });
		expect(a.children.get('c')).toMatchObject({ path: 'a/c', is_folder: true, markdown_subtree: 'has_markdown' });
		expect(a.children.get('b.md')).toMatchObject({ path: 'a/b.md', is_folder: false, note: note('a/b.md') });
	});

	it('takes a folder’s reported subtree, unless a known note already marks it', () => {
		const root = build_file_tree([note('a/x.md')], [folder('a', 'empty'), folder('b/c', 'no_markdown')]);
		expect(root.children.get('a')!.markdown_subtree).toBe('has_markdown');
		expect(root.children.get('b')!.markdown_subtree).toBeNull();
		expect(root.children.get('b')!.children.get('c')!.markdown_subtree).toBe('no_markdown');
	});
});

describe('sort_file_tree', () => {
	it('puts folders before notes at every level, names in the user’s order, in a copy', () => {
		const root = build_file_tree([note('b.md'), note('A.md'), note('Zeta/y.md'), note('Zeta/X.md')], [folder('alpha')]);
		const sorted = sort_file_tree(root);
		expect([...sorted.children.keys()]).toEqual(['alpha', 'Zeta', 'A.md', 'b.md']);
		expect([...sorted.children.get('Zeta')!.children.keys()]).toEqual(['X.md', 'y.md']);
		expect([...root.children.keys()]).toEqual(['b.md', 'A.md', 'Zeta', 'alpha']);
	});
});

describe('flatten_file_tree', () => {
	it('lists expanded folders’ children below them and nothing of collapsed ones', () => {
		const rows = flatten_file_tree(
			input([note('a/one.md'), note('a/sub/two.md'), note('b/three.md'), note('top.md')], [], {
				expanded_paths: new Set(['a', 'b/unused', 'a/sub'])
			})
		);
		expect(shown(rows)).toEqual(['a', '  a/sub', '    a/sub/two.md', '  a/one.md', 'b', 'top.md']);
		expect(rows[1]).toMatchObject({ parent_path: 'a', is_folder: true, is_expanded: true, name: 'sub' });
		expect(rows[3]).toMatchObject({ parent_path: 'a', is_folder: false, note: note('a/one.md') });
		expect(rows[0].parent_path).toBeNull();
	});

	it('carries each folder’s load state and error', () => {
		const load_states = new Map<string, FolderLoadState>([
			['a', 'loading'],
			['b', 'error'],
			['c', 'loaded']
		]);
		const rows = flatten_file_tree(
			input([], [folder('a'), folder('b'), folder('c')], { load_states, error_messages: new Map([['b', 'denied']]) })
		);
		expect(rows.map((row) => [row.id, row.is_loading, row.has_error, row.error_message])).toEqual([
			['a', true, false, null],
			['b', false, true, 'denied'],
			['c', false, false, null]
		]);
	});

	it('ends a partly loaded expanded folder, and the root, with one load-more row', () => {
		const pagination = new Map([
			['', page(200, 201, { load_state: 'error', error_message: 'gone' })],
			['big', page(200, 350, { load_state: 'loading' })],
			['done', page(3, 3)],
			['shut', page(200, 900)]
		]);
		const rows = flatten_file_tree(
			input([note('big/x.md'), note('done/y.md'), note('shut/z.md')], [], {
				expanded_paths: new Set(['big', 'done']),
				pagination
			})
		);
		expect(shown(rows)).toEqual([
			'big',
			'  big/x.md',
			'  __load_more__big',
			'done',
			'  done/y.md',
			'shut',
			'__load_more__root'
		]);
		expect(rows[2]).toMatchObject({
			path: '__load_more__big',
			parent_path: 'big',
			is_load_more: true,
			is_loading: true
		});
		expect(rows[6]).toMatchObject({ parent_path: '', has_error: true, error_message: 'gone', name: '' });
	});

	describe('with the display settings', () => {
		const notes = [note('.assets/pic-notes.md'), note('docs/a.md'), note('.hidden.md')];
		const folders = [folder('.assets'), folder('docs'), folder('images', 'no_markdown'), folder('new', 'empty')];
		it.each([
			['defaults', false, false, [], ['docs']],
			['hidden files shown', true, false, [], ['.assets', '  .assets/pic-notes.md', 'docs', '.hidden.md']],
			['other folders shown', false, true, [], ['docs', 'images', 'new']],
			['both shown', true, true, [], ['.assets', '  .assets/pic-notes.md', 'docs', 'images', 'new', '.hidden.md']],
			['a new folder always visible', false, false, ['new'], ['docs', 'new']]
		])('%s', (_case, show_hidden, show_other, always_visible, expected) => {
			const filter = build_tree_filter(show_hidden, show_other, new Set(always_visible));
			const rows = flatten_file_tree(input(notes, folders, { filter, expanded_paths: new Set(['.assets']) }));
			expect(shown(rows)).toEqual(expected);
		});

		it('keeps folders it knows only from note paths when only Markdown folders show', () => {
			const filter = build_tree_filter(false, false, null);
			expect(shown(flatten_file_tree(input([note('a/b.md'), note('a/c/d.md')], [], { filter })))).toEqual(['a']);
		});
	});
});

describe('scope_file_tree_rows', () => {
	const rows = flatten_file_tree(
		input([note('a/b/c.md'), note('a/d.md'), note('ab.md')], [], {
			expanded_paths: new Set(['a', 'a/b']),
			pagination: new Map([['a/b', page(1, 5)]])
		})
	);

	it('gives the rows unchanged without a scope', () => {
		expect(scope_file_tree_rows(rows, null)).toBe(rows);
	});

	it('keeps the scope folder first at depth 0 and what lies below it', () => {
		expect(shown(scope_file_tree_rows(rows, 'a/b'))).toEqual(['a/b', '  a/b/c.md', '  __load_more__a/b']);
		expect(shown(scope_file_tree_rows(rows, 'a'))).toEqual([
			'a',
			'  a/b',
			'    a/b/c.md',
			'    __load_more__a/b',
			'  a/d.md'
		]);
	});

	it('gives nothing for a scope that is not among the rows', () => {
		expect(scope_file_tree_rows(rows, 'a/b/c')).toEqual([]);
		expect(scope_file_tree_rows(rows, 'nowhere')).toEqual([]);
	});
});
