// @vitest-environment node
import { describe, expect, it } from 'vitest';
import {
	default_save_path,
	default_save_path_with_extension,
	ensure_markdown_extension,
	has_markdown_extension,
	is_blank_draft,
	note_requires_save,
	save_path_context,
	strip_markdown_extension,
	title_to_file_name
} from './document_naming';

describe('title_to_file_name', () => {
	it.each([
		['   ', ''],
		['Plan', 'Plan.md'],
		['  Trip Notes ', 'Trip Notes.md'],
		['a/b', 'a-b.md'],
		['a\\b', 'a\\b.md'],
		['.env', '_env.md'],
		['CON', 'CON_.md'],
		['con.txt', 'con_.md'],
		['lpt9', 'lpt9_.md'],
		['com10', 'com10.md'],
		['Report.final.md', 'Report.final.md'],
		['Release 1.2', 'Release 1.md'],
		['x'.repeat(250), `${'x'.repeat(200)}.md`]
	])('%j gives %j', (title, expected) => {
		expect(title_to_file_name(title)).toBe(expected);
	});
});

describe('Markdown extensions', () => {
	it.each([
		['a.md', true],
		['a.MD', true],
		['a.Markdown', true],
		['a.txt', true],
		['.md', false],
		['a.pdf', false],
		['a', false]
	])('has_markdown_extension(%j) is %j', (name, expected) => {
		expect(has_markdown_extension(name)).toBe(expected);
	});

	it.each([
		['/x/a.txt', '/x/a.txt'],
		['/x/a', '/x/a.md'],
		['/x/a.pdf', '/x/a.pdf.md'],
		['/x.d/a', '/x.d/a.md'],
		['C:\\x.d\\a', 'C:\\x.d\\a.md']
	])('ensure_markdown_extension(%j) is %j', (path, expected) => {
		expect(ensure_markdown_extension(path)).toBe(expected);
	});

	it('strips only a Markdown extension', () => {
		expect([
			strip_markdown_extension('a.mdx'),
			strip_markdown_extension('a.pdf'),
			strip_markdown_extension('.md')
		]).toEqual(['a', 'a.pdf', '.md']);
	});
});

describe('proposed save paths', () => {
	const vault = { path: '/v', is_scratch: false };
	it.each([
		['a draft in a vault', 'draft:1:Untitled-3', vault, '/v/Untitled-3.md', '/v/Untitled-3.pdf'],
		[
			'a draft in the Scratch vault',
			'draft:1:Untitled-3',
			{ path: '/s', is_scratch: true },
			'Untitled-3.md',
			'Untitled-3.pdf'
		],
		['a draft without a title', 'draft:1:  ', null, 'Untitled.md', 'Untitled.pdf'],
		[
			'a vault note in a subfolder',
			'notes/day/a.md',
			{ path: '/v/', is_scratch: false },
			'/v/notes/day/a.md',
			'/v/notes/day/a.pdf'
		],
		['a vault note at the top', 'a.md', vault, '/v/a.md', '/v/a.pdf'],
		['a vault note without a vault', 'a.md', null, 'a.md', 'a.pdf'],
		['an external note', '/home/u/b.markdown', vault, '/home/u/b.markdown', '/home/u/b.pdf'],
		['an external note at the root', '/a.md', null, 'a.md', 'a.pdf']
	])('for %s', (_, path, root, expected, as_pdf) => {
		const context = save_path_context({ path, title: '' }, root);
		expect(default_save_path(context)).toBe(expected);
		expect(default_save_path_with_extension(context, 'pdf')).toBe(as_pdf);
	});
});

describe('what needs saving', () => {
	const note = (path: string, markdown: string, is_dirty = false) => ({ meta: { path }, markdown, is_dirty });
	it.each([
		['a clean vault note', note('a.md', 'text'), false, false],
		['a dirty vault note', note('a.md', 'text', true), true, false],
		['a draft holding blank lines', note('draft:1:Untitled-1', '\n  \n'), false, true],
		['a draft with text, not marked dirty', note('draft:1:Untitled-1', 'hello'), true, false]
	])('%s', (_, document, requires_save, blank_draft) => {
		expect(note_requires_save(document)).toBe(requires_save);
		expect(is_blank_draft(document)).toBe(blank_draft);
	});

	it('no note is no blank draft', () => {
		expect(is_blank_draft(null)).toBe(false);
	});
});
