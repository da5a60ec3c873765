import { afterEach, beforeEach, expect, it } from 'vitest';
import { read_clipboard_image } from './clipboard';
import { open_dialog, save_dialog } from './dialog';
import { install_fake_bridge, type FakeBridge } from '../../testing/fake_bridge';
import { open_url, reveal_item_in_dir } from './opener';
import { restart } from './process';
import { print_page } from './webview';

let bridge: FakeBridge;
beforeEach(() => {
	bridge = install_fake_bridge();
});
afterEach(() => bridge.uninstall());

it.each<[string, () => Promise<unknown>, string, unknown]>([
	[
		'open_dialog',
		() => open_dialog({ title: 'Open', multiple: true, filters: [{ name: 'Markdown', extensions: ['md'] }] }),
		'plugin:dialog|open',
		{ options: { title: 'Open', multiple: true, filters: [{ name: 'Markdown', extensions: ['md'] }] } }
	],
	['open_dialog without options', () => open_dialog(), 'plugin:dialog|open', { options: {} }],
	[
		'save_dialog',
		() => save_dialog({ default_path: '/home/a/b.md' }),
		'plugin:dialog|save',
		{ options: { default_path: '/home/a/b.md' } }
	],
	['open_url', () => open_url('https://example.test/'), 'plugin:opener|open_url', { url: 'https://example.test/' }],
	['reveal_item_in_dir', () => reveal_item_in_dir('/v/a.md'), 'plugin:opener|reveal_item_in_dir', { path: '/v/a.md' }],
	['restart', () => restart(), 'plugin:process|restart', {}],
	['print_page', () => print_page(), 'plugin:webview|print', {}],
	['read_clipboard_image', () => read_clipboard_image(), 'plugin:clipboard|read_image', {}]
])('%s sends its command', async (_name, call, command, payload) => {
	await call();
	expect(bridge.calls.map((c) => [c.command, c.payload])).toEqual([[command, payload]]);
});

it('passes dialog answers through', async () => {
	bridge.answer('plugin:dialog|open', () => ['/a.md', '/b.md']);
	bridge.answer('plugin:dialog|save', () => null);
	await expect(open_dialog({ multiple: true })).resolves.toEqual(['/a.md', '/b.md']);
	await expect(save_dialog()).resolves.toBeNull();
});
