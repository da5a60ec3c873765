import { afterEach, describe, expect, it } from 'vitest';
import { create_assets_port, resolve_asset_url, resolve_folder_asset_url } from './assets_port';
import { install_fake_bridge, type FakeBridge } from '../testing/fake_bridge';

function header_args(bridge: FakeBridge, index: number): unknown {
	const header = (bridge.calls[index].options?.headers as Record<string, string>)['fennowick-args'];
	return JSON.parse(decodeURIComponent(header));
}

describe('assets port', () => {
	let bridge: FakeBridge | undefined;
	afterEach(() => {
		bridge?.uninstall();
		bridge = undefined;
	});

	it('builds asset URLs', () => {
		expect(resolve_asset_url('V', 'notes/My Pic.png')).toBe('fennowick-asset://vault/V/notes/My%20Pic.png');
		expect(resolve_folder_asset_url('/Users/x/docs', '../img/a b.png')).toBe(
			'fennowick-asset://folder/%2FUsers%2Fx%2Fdocs%2F../img/a%20b.png'
		);
		expect(resolve_folder_asset_url('/u', 'a/./b/c#.png')).toBe('fennowick-asset://folder/%2Fu%2Fa%2F./b/c%23.png');
		expect(resolve_folder_asset_url('/u', 'pic.png')).toBe('fennowick-asset://folder/%2Fu/pic.png');
	});

	it('sends the bytes as the body and leaves out absent keys', async () => {
		bridge = install_fake_bridge();
		bridge.answer('write_image_asset', () => '.assets/a.png');
		const port = create_assets_port();
		const image = { bytes: new Uint8Array([137, 80]), mime_type: 'image/png', file_name: null };
		await expect(port.write_image_asset('v1', { note_path: 'n.md', image, attachment_folder: 'media' })).resolves.toBe(
			'.assets/a.png'
		);
		await port.write_image_asset('v1', { note_path: 'n.md', image, custom_filename: 'x', store_with_note: true });
		expect(bridge.calls[0].payload).toBe(image.bytes);
		expect(header_args(bridge, 0)).toEqual({
			vault_id: 'v1',
			note_path: 'n.md',
			mime_type: 'image/png',
			file_name: null,
			attachment_folder: 'media'
		});
		expect(header_args(bridge, 1)).toEqual({
			vault_id: 'v1',
			note_path: 'n.md',
			mime_type: 'image/png',
			file_name: null,
			custom_filename: 'x',
			store_with_note: true
		});
		bridge.answer('write_image_asset', () => Promise.reject('invalid attachment folder name'));
		await expect(port.write_image_asset('v1', { note_path: 'n.md', image })).rejects.toThrow(
			'write_image_asset: invalid attachment folder name'
		);
	});
});
