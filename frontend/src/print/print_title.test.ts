import { describe, expect, it } from 'vitest';
import { print_title, with_page_title } from './print_title';

function editor(html: string): HTMLElement {
	const element = document.createElement('div');
	element.innerHTML = html;
	return element;
}

describe('print titles', () => {
	it('take the first heading, else the file name without its extension', () => {
		const cases: Array<[string, string, string]> = [
			['<p>intro</p><h2>Install  the\ntool</h2><h1>Later</h1>', '/home/ann/README.md', 'Install the tool'],
			['<h3>Wiki \u200b<a>Home</a>\u200b</h3>', '/notes/a.md', 'Wiki Home'],
			['<p>No heading</p>', '/home/ann/docs/Quarterly plan.md', 'Quarterly plan'],
			['<h1>  </h1>', 'folder/notes.v2.markdown', 'notes.v2'],
			['', '/home/ann/.notes', '.notes'],
			['', '/home/ann/CHANGES', 'CHANGES']
		];
		for (const [html, path, title] of cases) expect(print_title(editor(html), path), html).toBe(title);
		expect(print_title(null, '/a/b.md')).toBe('b');
	});

	it('hold the page title only while the work runs, also when it fails', async () => {
		document.title = 'Fennowick';
		const seen = await with_page_title(document, 'Plan', async () => document.title);
		expect(seen).toBe('Plan');
		expect(document.title).toBe('Fennowick');
		await expect(
			with_page_title(document, 'Plan', async () => {
				throw new Error('refused');
			})
		).rejects.toThrow('refused');
		expect(document.title).toBe('Fennowick');
	});
});
