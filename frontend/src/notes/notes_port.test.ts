import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { install_fake_bridge, type FakeBridge } from '../testing/fake_bridge';
import { create_notes_port } from './notes_port';

describe('notes port', () => {
	let bridge: FakeBridge;
	beforeEach(() => {
		bridge = install_fake_bridge('main');
	});
	afterEach(() => bridge.uninstall());

	it('sends each command with the argument keys the back end reads', async () => {
		const port = create_notes_port();
		const items = [{ path: 'a.md', is_folder: false }];
		await port.list_notes('v');
		await port.list_folders('v');
		await port.read_note('v', 'a.md');
		await port.read_note_meta('v', 'a.md');
		await port.resolve_wiki_link('v', 'a.md', 'Other');
		await port.write_note('v', 'a.md', '# A', 0);
		await port.write_note('v', 'a.md', '# A');
		await port.create_note('v', 'b.md', '');
		await port.create_folder('v', '', 'Journal');
		await port.rename_note('v', 'a.md', 'c.md');
		await port.delete_note('v', 'c.md');
		await port.list_folder_contents('v', 'docs', 200, 200);
		await port.rename_folder('v', 'docs', 'archive/docs');
		await port.delete_folder('v', 'archive');
		await port.get_folder_stats('v', '');
		await port.move_items('v', items, 't', true);
		expect(bridge.calls.map(({ command, payload }) => [command, payload])).toEqual([
			['list_notes', { vaultId: 'v' }],
			['list_folders', { vaultId: 'v' }],
			['read_note', { vaultId: 'v', noteId: 'a.md' }],
			['read_note_meta', { vaultId: 'v', noteId: 'a.md' }],
			['resolve_note_link', { vaultId: 'v', sourcePath: 'a.md', rawTarget: 'Other' }],
			['write_note', { args: { vault_id: 'v', note_id: 'a.md', markdown: '# A', expected_mtime_ms: 0 } }],
			['write_note', { args: { vault_id: 'v', note_id: 'a.md', markdown: '# A', expected_mtime_ms: null } }],
			['create_note', { args: { vault_id: 'v', note_path: 'b.md', initial_markdown: '' } }],
			['create_folder', { args: { vault_id: 'v', parent_path: '', folder_name: 'Journal' } }],
			['rename_note', { args: { vault_id: 'v', from: 'a.md', to: 'c.md' } }],
			['delete_note', { args: { vault_id: 'v', note_id: 'c.md' } }],
			['list_folder_contents', { vaultId: 'v', folderPath: 'docs', offset: 200, limit: 200 }],
			['rename_folder', { args: { vault_id: 'v', from_path: 'docs', to_path: 'archive/docs' } }],
			['delete_folder', { args: { vault_id: 'v', folder_path: 'archive' } }],
			['get_folder_stats', { vaultId: 'v', folderPath: '' }],
			['move_items', { args: { vault_id: 'v', items, target_folder: 't', overwrite: true } }]
		]);
	});

	it('rejects with the wrapper’s text carrying the back end’s', async () => {
		bridge.answer('read_note', () => {
			throw new Error('stream did not contain valid UTF-8');
		});
		await expect(create_notes_port().read_note('v', 'x.md')).rejects.toThrow(
			'Desktop shell invoke failed: read_note: stream did not contain valid UTF-8'
		);
	});
});
