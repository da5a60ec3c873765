// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { build_starred_rows, order_starred_paths, prune_expanded_ids, type StarredRowsInput } from './starred_rows';
import { ACCEPT_ALL, build_tree_filter } from './tree_filters';
import { folder, note } from '../testing/notes_fixtures';

function input(overrides: Partial<StarredRowsInput>): StarredRowsInput {
	return {
		starred_paths: [],
		notes: [],
		folders: [],
		expanded_ids: new Set(),
		load_states: new Map(),
		error_messages: new Map(),
		pagination: new Map(),
		filter: ACCEPT_ALL,
		...overrides
	};
}

const shown = (rows: { id: string; depth: number }[]) => rows.map((row) => `${'  '.repeat(row.depth)}${row.id}`);

describe('build_starred_rows', () => {
	it('lists starred folders first, then notes, each by the whole path, whatever the filter says', () => {
		const rows = build_starred_rows(
			input({
				starred_paths: ['notes/b.md', 'a', 'notes/a.md', 'z', 'Readme.MD', '.hidden'],
				filter: build_tree_filter(false, false, null)
			})
		);
		expect(shown(rows)).toEqual([
			'starred:.hidden:',
			'starred:a:',
			'starred:Readme.MD:',
			'starred:z:',
			'starred:notes/a.md',
			'starred:notes/b.md'
		]);
	});

	it('shows a starred note the store does not hold under its file name', () => {
		const known = note('notes/a.md', { title: 'Heading' });
		const [kept, missing] = build_starred_rows(input({ starred_paths: ['notes/a.md', 'x/Gone.md'], notes: [known] }));
		expect(kept).toMatchObject({ name: 'a', note: known, is_folder: false, depth: 0, parent_path: null });
		expect(missing.note).toEqual({
			id: 'x/Gone.md',
			path: 'x/Gone.md',
			name: 'Gone',
			title: 'Gone',
			mtime_ms: 0,
			size_bytes: 0
		});
		expect(missing.name).toBe('Gone');
	});

	it('lists the known, filtered entries below an expanded starred folder with vault paths', () => {
		const rows = build_starred_rows(
			input({
				starred_paths: ['p'],
				notes: [note('p/n.md'), note('p/q/m.md'), note('p/.h.md'), note('other.md')],
				folders: [folder('p/q'), folder('p/r', 'empty')],
				expanded_ids: new Set(['starred:p:', 'starred:p:q']),
				load_states: new Map([
					['p/q', 'loaded'],
					['p', 'loading']
				]),
				pagination: new Map([['p/q', { loaded_count: 1, total_count: 3, load_state: 'idle', error_message: null }]]),
				filter: build_tree_filter(false, false, null)
			})
		);
		expect(shown(rows)).toEqual([
			'starred:p:',
			'  starred:p:q',
			'    starred:p:q/m.md',
			'    starred:p:__load_more__:p/q',
			'  starred:p:n.md'
		]);
		expect(rows[0]).toMatchObject({ path: 'p', name: 'p', is_expanded: true, is_loading: true });
		expect(rows[1]).toMatchObject({ path: 'p/q', is_folder: true, is_expanded: true, parent_path: 'p' });
		expect(rows[2]).toMatchObject({ path: 'p/q/m.md', parent_path: 'p/q', note: note('p/q/m.md') });
		expect(rows[3]).toMatchObject({ path: 'starred:p:__load_more__:p/q', is_load_more: true, parent_path: 'p/q' });
	});

	it('gives a load-more row to an expanded starred folder paged before anything below it is known', () => {
		const rows = build_starred_rows(
			input({
				starred_paths: ['p'],
				expanded_ids: new Set(['starred:p:']),
				pagination: new Map([['p', { loaded_count: 0, total_count: 4, load_state: 'error', error_message: 'x' }]])
			})
		);
		expect(shown(rows)).toEqual(['starred:p:', '  starred:p:__load_more__:p']);
	});

	it('orders starred paths by kind, then in the user’s order', () => {
		expect(order_starred_paths(['b.md', 'B', 'a.md', 'a'])).toEqual(['a', 'B', 'a.md', 'b.md']);
	});

	it('forgets expanded ids that no longer name a row', () => {
		const rows = build_starred_rows(input({ starred_paths: ['p'], expanded_ids: new Set(['starred:p:']) }));
		expect(prune_expanded_ids(new Set(['starred:p:']), rows)).toBeNull();
		expect(prune_expanded_ids(new Set(['starred:p:', 'starred:p:q']), rows)).toEqual(new Set(['starred:p:']));
	});
});
