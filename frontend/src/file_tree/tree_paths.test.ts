// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { is_path_within, move_target_path, remap_path_prefix, validate_move } from './tree_paths';

const n = (path: string) => ({ path, is_folder: false });
const f = (path: string) => ({ path, is_folder: true });

describe('path functions', () => {
	it.each([
		['notes/a.md', 'archive', 'archive/a.md'],
		['notes/a.md', '', 'a.md'],
		['a.md', 'x/y', 'x/y/a.md']
	])('move_target_path(%s, %s) is %s', (path, target, expected) => {
		expect(move_target_path(path, target)).toBe(expected);
	});

	it.each([
		['docs', 'docs', true],
		['docs/a', 'docs', true],
		['docsarchive', 'docs', false],
		['Docs/a', 'docs', false],
		['docs', '', false]
	])('is_path_within(%s, %s) is %s', (candidate, ancestor, expected) => {
		expect(is_path_within(candidate, ancestor)).toBe(expected);
	});

	it.each([
		['docs', 'docs', 'new', 'new'],
		['docs/x.md', 'docs', 'a/b', 'a/b/x.md'],
		['docs2/x.md', 'docs', 'new', 'docs2/x.md'],
		['Docs/x.md', 'docs', 'new', 'Docs/x.md']
	])('remap_path_prefix(%s, %s, %s) is %s', (path, from, to, expected) => {
		expect(remap_path_prefix(path, from, to)).toBe(expected);
	});
});

describe('validate_move', () => {
	it.each([
		['no items', [], 't', 'no items selected'],
		['an empty path', [n('')], 't', 'invalid source path'],
		['a folder into itself', [f('docs')], 'docs', 'cannot move folder into itself'],
		['a folder into its descendant', [f('docs')], 'docs/sub', 'cannot move folder into itself'],
		['a note into its own folder', [n('notes/a.md')], 'notes', 'item already in target folder'],
		['a top-level note to the root', [n('a.md')], '', 'item already in target folder'],
		['a folder with a note inside it', [f('docs'), n('docs/a.md')], 't', 'selection contains nested folder items'],
		['a note before its folder', [n('docs/x/a.md'), f('docs')], 't', 'selection contains nested folder items'],
		['the first problem in order', [n('a.md'), f('t')], 't', 'cannot move folder into itself'],
		['a folder into a look-alike sibling', [f('docs')], 'docsarchive', null],
		['notes that only share a prefix', [f('docs'), n('docs2/a.md')], 't', null],
		['a folder into a folder of other letter case', [f('docs')], 'Docs/sub', null],
		['several notes to the root', [n('a/x.md'), n('b/y.md')], '', null]
	])('%s', (_case, items, target, expected) => {
		expect(validate_move(items, target)).toBe(expected);
	});
});
