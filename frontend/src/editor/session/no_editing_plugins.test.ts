import { describe, expect, it, vi } from 'vitest';
import { use_sessions } from '../../testing/editor_session_fixture';
import { parse_markdown_tree } from './markdown_syntax';

// As the PDF page is built: its sessions have no editing plugins to take.
vi.mock('./editing_plugins', () => import('./no_editing_plugins'));

const start = use_sessions();

const NOTE = [
	'---\ntitle: x\n---',
	'# Head',
	'Text with **strong**, `code`, [[a wiki link]] and ![a picture](pictures/a.png).',
	'- [ ] a task\n- [x] done',
	'```python\ndef step(value):\n    return value + 1\n```',
	'<!-- fennowick:column-widths 120 96 -->\n| a | b |\n|---|---|\n| 1 | 2 |',
	'<div>raw <b>HTML</b></div>',
	'> quoted'
].join('\n\n');

describe('a session without the editing plugins', () => {
	it.each([
		['read on the page', undefined],
		['made of a tree read elsewhere', Promise.resolve(parse_markdown_tree(NOTE))]
	])('draws a note to be read, %s', async (_, tree) => {
		const { view } = await start(NOTE, { reading: true, tree });
		const dom = view.dom;
		expect(dom.querySelector('h1')?.textContent).toBe('Head');
		expect(dom.querySelector('.token')).not.toBeNull();
		expect(dom.querySelectorAll('col')).toHaveLength(2);
		expect(dom.querySelectorAll('li')).toHaveLength(2);
		expect(dom.querySelector('.html-block')).not.toBeNull();
		expect(dom.textContent).toContain('a wiki link');
	});

	it('is refused for editing', async () => {
		await expect(start('Plan\n')).rejects.toThrow('only reads notes');
	});
});
