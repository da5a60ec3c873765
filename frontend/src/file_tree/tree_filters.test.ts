// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { build_file_tree } from './file_tree_model';
import { ACCEPT_ALL, build_tree_filter, combine_filters, with_always_visible } from './tree_filters';
import { folder } from '../testing/notes_fixtures';

describe('build_tree_filter', () => {
	it.each([
		[true, true, ['x'], 'accept_all'],
		[false, true, [], 'hide_hidden_entries'],
		[true, false, null, 'markdown_folders_only'],
		[false, false, [], 'hide_hidden_entries+markdown_folders_only'],
		[false, false, ['x'], 'hide_hidden_entries+markdown_folders_only|always_visible_paths'],
		[false, true, ['x'], 'hide_hidden_entries|always_visible_paths']
	])('hidden %s, other folders %s, always visible %j: %s', (hidden, other, visible, id) => {
		expect(build_tree_filter(hidden, other, visible === null ? null : new Set(visible)).id).toBe(id);
	});

	it('lets an always-visible path through what the settings hide', () => {
		const root = build_file_tree([], [folder('.new', 'empty'), folder('.old', 'empty')]);
		const filter = build_tree_filter(false, false, new Set(['.new']));
		expect([...root.children.values()].map((node) => filter.accepts(node))).toEqual([true, false]);
	});

	it('leaves accept_all as it is and combines nothing into accept_all', () => {
		expect(with_always_visible(ACCEPT_ALL, new Set(['a']))).toBe(ACCEPT_ALL);
		expect(combine_filters([ACCEPT_ALL, ACCEPT_ALL])).toBe(ACCEPT_ALL);
	});
});
