// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { name_offset_of, recent_file_location, recent_file_title, split_match_segments } from './recent_files_display';
import { recent_file_path } from './recent_paths';

const entry = (path: string, title = '') => ({ path, title, last_visited_at: 0 });

describe('recent files display', () => {
	it.each([
		['/v/a/b.md', '/v', 'a'],
		['/v/b.md', '/v', ''],
		['/x/y.md', '/v', '/x'],
		['/y.md', '/v', '/'],
		['/v/a/b.md', null, '/v/a'],
		['/v/a/b.md', '/v/', 'a'],
		['/vault/b.md', '/v', '/vault']
	])('shows %s under root %s in %j', (path, root, location) => {
		expect(recent_file_location(path, root)).toBe(location);
	});

	it('titles an entry by its title, else by its file name without .md', () => {
		expect(recent_file_title(entry('/v/Plan.md', 'Meeting'))).toBe('Meeting');
		expect(recent_file_title(entry('/v/Plan.md'))).toBe('Plan');
		expect(recent_file_title(entry('/v/x.MD'))).toBe('x.MD');
	});

	it('splits a path at the name offset into matched and unmatched runs, in UTF-16 units', () => {
		expect(split_match_segments('notes/plan.md', 6, [6, 7, 8, 9])).toEqual({
			directory: [{ text: 'notes/', matched: false }],
			name: [
				{ text: 'plan', matched: true },
				{ text: '.md', matched: false }
			]
		});
		// An emoji is two units; a decomposed é (e and a combining accent) is two as well, and the
		// back end marks every unit of a matched character.
		expect(split_match_segments('\u{1F600}/cafe\u0301.md', 3, [0, 1, 6, 7])).toEqual({
			directory: [
				{ text: '\u{1F600}', matched: true },
				{ text: '/', matched: false }
			],
			name: [
				{ text: 'caf', matched: false },
				{ text: 'e\u0301', matched: true },
				{ text: '.md', matched: false }
			]
		});
		expect(split_match_segments('a.md', 99, [])).toEqual({ directory: [{ text: 'a.md', matched: false }], name: [] });
		expect(split_match_segments('a.md', -3, []).directory).toEqual([]);
	});

	it('takes the name offset from the hit, else just after the last slash', () => {
		expect(name_offset_of(entry('/v/\u{1F600}/a.md'), null)).toBe(6);
		expect(name_offset_of(entry('/v/a.md'), { name_offset: 1 })).toBe(1);
		expect(name_offset_of(entry('a.md'), null)).toBe(0);
	});

	it.each([
		['/v', 'notes/a.md', '/v/notes/a.md'],
		['/v/', '/notes/a.md', '/notes/a.md'],
		['/v', 'a\\b.md', '/v/a\\b.md'],
		[null, '/x/a\\b.md', '/x/a\\b.md'],
		[null, 'notes/a.md', null],
		['/v', 'draft:1:Untitled-1', null],
		['/v', '', null]
	])('makes root %j and path %j absolute as %j', (root, path, absolute) => {
		expect(recent_file_path(root, path)).toBe(absolute);
	});
});
