// @vitest-environment node
import { describe, expect, it } from 'vitest';
import {
	absolute_base_name,
	absolute_note_path,
	absolute_parent,
	display_name,
	draft_path,
	is_absolute_path,
	is_draft_path,
	is_one_segment,
	last_segment,
	note_parent_path,
	note_title,
	path_below_root,
	relative_to_root,
	same_path_ignoring_case,
	trim_trailing_separators,
	trim_trailing_slashes
} from './paths';

describe('draft paths', () => {
	it('carry the creation time and the title', () => {
		const path = draft_path(1_700_000_000_123, 'Untitled: 2');
		expect(path).toBe('draft:1700000000123:Untitled: 2');
		expect(is_draft_path(path)).toBe(true);
		expect(is_draft_path('drafts/a.md')).toBe(false);
	});
});

describe('path functions', () => {
	it.each([
		['/v/a.md', true],
		['\\\\server\\share\\a.md', true],
		['C:\\notes\\a.md', true],
		['c:/notes/a.md', true],
		['\\single', false],
		['C:notes', false],
		['a/b.md', false],
		['', false]
	])('is_absolute_path(%j) is %s', (path, expected) => {
		expect(is_absolute_path(path)).toBe(expected);
	});

	it.each([
		['/v/a.md', 'a.md', '/v'],
		['C:\\v\\a.md', 'a.md', 'C:\\v'],
		['/file.md', 'file.md', ''],
		['/v/dir/', '/v/dir/', '/v/dir'],
		['plain', 'plain', '']
	])('%j has the base name %j and the parent %j', (path, base, parent) => {
		expect(absolute_base_name(path)).toBe(base);
		expect(absolute_parent(path)).toBe(parent);
	});

	it.each([
		['/v/', '/v/a/b.md', 'a/b.md'],
		['/v', '/v', null],
		['/v', '/v/', null],
		['/V', '/v/a', null],
		['/v', '/vault/a', null],
		['', '/v/a', null],
		['C:\\v\\', 'C:\\v\\a\\b.md', 'a/b.md']
	])('relative_to_root(%j, %j) is %j', (root, path, expected) => {
		expect(relative_to_root(root, path)).toBe(expected);
	});

	it.each([
		['/v/', '/v/a\\b.md', 'a\\b.md'],
		['/v\\', '/v\\/a.md', 'a.md'],
		['/v\\', '/v/a.md', null]
	])('path_below_root(%j, %j) keeps a backslash as a character: %j', (root, path, expected) => {
		expect(path_below_root(root, path)).toBe(expected);
	});

	it.each([
		['/v//', '/v', '/v'],
		['/v\\/', '/v\\', '/v'],
		['C:\\v\\', 'C:\\v\\', 'C:\\v']
	])('%j without trailing slashes is %j, without trailing separators %j', (path, slashes, separators) => {
		expect(trim_trailing_slashes(path)).toBe(slashes);
		expect(trim_trailing_separators(path)).toBe(separators);
	});

	it.each([
		[null, 'a.md', null],
		['/v/', '/x/y.md', '/x/y.md'],
		['/v/', 'a/b.md', '/v/a/b.md'],
		['C:\\v\\', 'a\\b.md', 'C:/v/a/b.md'],
		[null, 'C:\\x\\y.md', 'C:/x/y.md'],
		['/v', '', null],
		['/v', 'draft:1:Untitled', null],
		['', 'a.md', null]
	])('absolute_note_path(%j, %j) is %j', (root, path, expected) => {
		expect(absolute_note_path(root, path)).toBe(expected);
	});

	it.each([
		['a/Readme.MD', 'Readme.MD', 'a', 'Readme.MD'],
		['a/b.md', 'b', 'a', 'b'],
		['top.md', 'top', '', 'top'],
		['x/y/z.txt', 'z.txt', 'x/y', 'z.txt']
	])('%j has the title %j, the parent %j and the display name %j', (path, title, parent, shown) => {
		expect(note_title(path)).toBe(title);
		expect(note_parent_path(path)).toBe(parent);
		expect(display_name(path)).toBe(shown);
	});

	it.each([
		['a/b/c.md', 'c.md'],
		['top', 'top'],
		['a/b/', ''],
		['', '']
	])('the last segment of %j is %j', (path, expected) => {
		expect(last_segment(path)).toBe(expected);
	});

	it.each([
		['plan', true],
		['.hidden', true],
		['two words', true],
		['', false],
		['a/b', false],
		['.', false],
		['..', false]
	])('%j is one segment: %j', (name, expected) => {
		expect(is_one_segment(name)).toBe(expected);
	});

	it('shows absolute paths by their file name with the extension', () => {
		expect(display_name('/v/notes/plan.md')).toBe('plan.md');
	});

	it('compares ignoring case', () => {
		expect(same_path_ignoring_case('A/B.md', 'a/b.MD')).toBe(true);
		expect(same_path_ignoring_case('a/b.md', 'a/c.md')).toBe(false);
	});
});
