// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { relative_asset_link, resolve_image_source, resolved_image_path } from './image_sources';

describe('image sources', () => {
	it.each([
		['notes/a.md', 'http://x/a.png', null],
		['notes/a.md', 'HTTPS://x/a.png', null],
		['notes/a.md', 'data:image/png;base64,AA', null],
		['notes/a.md', 'fennowick-asset://vault/v/a.png', null],
		['notes/a.md', 'bad%zzescape.png', null],
		['notes/a.md', 'pic.png', { in: 'root', path: 'notes/pic.png' }],
		['notes/a.md', '../.assets/My%20Pic.png?x=1#frag', { in: 'root', path: '.assets/My Pic.png' }],
		['notes/a.md', '../../../../escape.png', { in: 'root', path: 'escape.png' }],
		['notes/a.md', '/rooted.png', { in: 'root', path: 'notes/rooted.png' }],
		['a.md', './img/./b.png', { in: 'root', path: 'img/b.png' }],
		['/home/u/docs/n.md', '../img/a%20b.png', { in: 'folder', folder: '/home/u/docs', path: '../img/a b.png' }],
		['/n.md', 'a.png', { in: 'folder', folder: '', path: 'a.png' }],
		['C:\\docs\\n.md', 'a.png', { in: 'folder', folder: 'C:\\docs', path: 'a.png' }]
	])('%s with %s', (note_path, source, expected) => {
		expect(resolve_image_source(note_path, source)).toEqual(expected);
	});

	it('gives the path to reveal', () => {
		expect(resolved_image_path({ in: 'root', path: '.assets/a.png' })).toBe('.assets/a.png');
		expect(resolved_image_path({ in: 'folder', folder: '/home/u', path: 'a.png' })).toBe('/home/u/a.png');
	});

	it.each([
		['notes/a.md', '.assets/shot 1.png', '../.assets/shot%201.png'],
		['a.md', '.assets/x.png', '.assets/x.png'],
		['a/b/c.md', 'a/b/pic.png', 'pic.png'],
		['a/b/c.md', 'a/x/pic.png', '../x/pic.png'],
		['/home/u/n.md', 'shot (1).png', 'shot%20(1).png'],
		['notes/a.md', 'é.png', '../%C3%A9.png']
	])('links %s to %s', (note_path, asset_path, link) => {
		expect(relative_asset_link(note_path, asset_path)).toBe(link);
	});

	it('links back to the same file it resolves', () => {
		for (const [note_path, asset_path] of [
			['deep/er/n.md', '.assets/a b#c.png'],
			['n.md', 'media/ü/x.png']
		]) {
			const link = relative_asset_link(note_path, asset_path);
			expect(resolve_image_source(note_path, link)).toEqual({ in: 'root', path: asset_path });
		}
	});
});
