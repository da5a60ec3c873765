import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { install_fake_bridge, type FakeBridge } from '../testing/fake_bridge';
import { create_external_notes_port } from './external_notes_port';

describe('external notes port', () => {
	let bridge: FakeBridge;
	beforeEach(() => {
		bridge = install_fake_bridge('main');
	});
	afterEach(() => bridge.uninstall());

	it('sends each command with the argument keys the back end reads', async () => {
		const port = create_external_notes_port();
		const image = { bytes: new Uint8Array([1, 2]), mime_type: 'image/png', file_name: null };
		await port.read_note('/x/a.md');
		await port.read_note_meta('/x/a.md');
		await port.write_note('/x/a.md', '# A', 0);
		await port.write_note('/x/a.md', '# A');
		await port.create_note('/x/b.md', 'B', false);
		await port.write_image_asset({ note_path: '/x/a.md', image });
		expect(bridge.calls.slice(0, 5).map(({ command, payload }) => [command, payload])).toEqual([
			['read_external_note', { path: '/x/a.md' }],
			['read_external_note_meta', { path: '/x/a.md' }],
			['write_external_note', { args: { path: '/x/a.md', markdown: '# A', expected_mtime_ms: 0 } }],
			['write_external_note', { args: { path: '/x/a.md', markdown: '# A', expected_mtime_ms: null } }],
			['create_external_note', { args: { path: '/x/b.md', markdown: 'B', overwrite: false } }]
		]);
		const raw = bridge.calls[5];
		expect(raw.command).toBe('write_external_image_asset');
		expect(raw.payload).toEqual(image.bytes);
		expect(JSON.parse(decodeURIComponent(raw.options!.headers!['fennowick-args']))).toEqual({
			note_path: '/x/a.md',
			mime_type: 'image/png',
			file_name: null,
			custom_filename: null
		});
	});

	it("rejects with the back end's own text, without the wrapper's prefix", async () => {
		bridge.answer('write_external_note', () => Promise.reject('conflict:mtime_mismatch'));
		await expect(create_external_notes_port().write_note('/x/a.md', '', 5)).rejects.toThrow(
			/^conflict:mtime_mismatch$/
		);
	});

	it.each([
		['a chosen file', '/x/a.md', '/x/a.md'],
		['a cancelled dialog', null, null],
		['a list of files', ['/x/a.md', '/x/b.md'], null]
	])('the open dialog gives the path of %s', async (_, answer, expected) => {
		bridge.answer('plugin:dialog|open', () => answer);
		expect(await create_external_notes_port().choose_open_path()).toBe(expected);
		expect(bridge.calls[0].payload).toEqual({
			options: {
				directory: false,
				multiple: false,
				filters: [{ name: 'Markdown', extensions: ['md', 'markdown', 'mdown', 'mkd', 'mdx', 'txt'] }]
			}
		});
	});

	it('the save dialog proposes the path it is given', async () => {
		bridge.answer('plugin:dialog|save', () => '/x/Plan.md');
		expect(await create_external_notes_port().choose_save_path('/v/Untitled-1.md')).toBe('/x/Plan.md');
		expect(bridge.calls[0].payload).toMatchObject({
			options: { title: 'Save File', default_path: '/v/Untitled-1.md' }
		});
	});
});
