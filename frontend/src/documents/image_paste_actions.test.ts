import { afterEach, describe, expect, it, vi } from 'vitest';
import { ActionRegistry } from '../core/action_registry';
import { ACTION_IDS } from '../core/action_ids';
import { OpStore } from '../core/op_store.svelte';
import { UiStore } from '../core/ui_store.svelte';
import { EditorStore } from '../editor/editor_store.svelte';
import { AppSettingsStore } from '../settings/settings_store.svelte';
import { create_assets_port } from '../assets/assets_port';
import { create_external_notes_port } from './external_notes_port';
import { FakeDocumentsBackend } from '../testing/fake_documents_backend';
import { deferred } from '../testing/deferred';
import { install_fake_bridge, type FakeBridge } from '../testing/fake_bridge';
import { ASSET_WRITE_OP, NoteService } from './note_service';
import { image_alt_text, register_image_paste_actions, SAME_FOLDER_LABEL } from './image_paste_actions';

const IMAGE = { bytes: new Uint8Array([137, 80, 78, 71]), mime_type: 'image/png', file_name: 'Screen Shot.png' };

function open_note(path: string) {
	return {
		meta: { id: path, path, name: path, title: path, mtime_ms: 1, size_bytes: 1 },
		markdown: 'x',
		buffer_id: path,
		is_dirty: false
	};
}

let bridge: FakeBridge;
afterEach(() => bridge.uninstall());

/** The image actions over the real note service and ports; the back end is the fake bridge. */
function setup(note_path = 'notes/a.md') {
	bridge = install_fake_bridge();
	const writes: { command: string; args: Record<string, unknown>; bytes: unknown }[] = [];
	const answer = (command: string, result: (args: Record<string, unknown>) => unknown) =>
		bridge.answer(command, (payload) => {
			const options = bridge.calls.at(-1)?.options;
			const header = (options?.headers as Record<string, string>)['fennowick-args'];
			const args = JSON.parse(decodeURIComponent(header)) as Record<string, unknown>;
			writes.push({ command, args, bytes: payload });
			return result(args);
		});
	const backend = new FakeDocumentsBackend('v');
	const editor_store = new EditorStore();
	editor_store.set_open_note(open_note(note_path));
	const ui = new UiStore();
	const op_store = new OpStore();
	const settings = new AppSettingsStore();
	const registry = new ActionRegistry();
	const vault_store = { vault: { id: 'v', path: '/vault' } };
	const editor_service = { flush: () => null, mark_clean: vi.fn(), rename_buffer: vi.fn(), insert_text: vi.fn() };
	const note_service = new NoteService({
		notes_port: backend.notes_port(),
		external_notes_port: {
			...backend.external_notes_port(),
			write_image_asset: create_external_notes_port().write_image_asset
		},
		assets_port: create_assets_port(),
		vault_store,
		notes_store: { add_note: () => {}, remove_note: () => {}, rename_note: () => {}, has_note: () => false },
		editor_store,
		op_store,
		editor_service,
		now_ms: () => 7,
		on_file_written: () => {}
	});
	register_image_paste_actions({ registry, ui, vault_store, editor_store, settings, note_service, editor_service });
	const request = () =>
		registry.execute(ACTION_IDS.note_request_image_paste, { note_id: note_path, note_path, image: IMAGE });
	return { registry, ui, op_store, settings, editor_store, editor_service, writes, answer, request };
}

describe('image paste actions', () => {
	it.each([
		[{ store_attachments_with_note: true }, SAME_FOLDER_LABEL],
		[{ attachment_folder: '' }, '.assets'],
		[{ attachment_folder: 'media' }, 'media']
	])('open the dialog for the open note (%o)', async (patch, folder) => {
		const { ui, settings, request } = setup();
		settings.patch_vault(patch);
		await request();
		expect(ui.image_paste_dialog).toEqual({
			open: true,
			note_id: 'notes/a.md',
			note_path: 'notes/a.md',
			image: IMAGE,
			filename: '',
			estimated_size_bytes: 4,
			target_folder: folder
		});
	});

	it('ignore an image for a note that is no longer open', async () => {
		const { registry, ui } = setup();
		await registry.execute(ACTION_IDS.note_request_image_paste, { note_id: 'b.md', note_path: 'b.md', image: IMAGE });
		await registry.execute(ACTION_IDS.note_request_image_paste, 'not an image argument');
		expect(ui.image_paste_dialog.open).toBe(false);
	});

	it('store the image under the typed name and insert its link at the cursor', async () => {
		const { registry, ui, editor_service, writes, answer, request } = setup();
		answer('write_image_asset', (args) => `.assets/${args.custom_filename as string}.png`);
		await request();
		await registry.execute(ACTION_IDS.note_update_image_paste_filename, '  My Shot  ');
		await registry.execute(ACTION_IDS.note_confirm_image_paste);
		expect(writes).toEqual([
			{
				command: 'write_image_asset',
				args: {
					vault_id: 'v',
					note_path: 'notes/a.md',
					mime_type: 'image/png',
					file_name: 'Screen Shot.png',
					custom_filename: 'My Shot',
					attachment_folder: '.assets'
				},
				bytes: IMAGE.bytes
			}
		]);
		expect(editor_service.insert_text).toHaveBeenCalledWith('![Screen Shot](../.assets/My%20Shot.png)');
		expect(ui.image_paste_dialog.open).toBe(false);
	});

	it('keep the dialog open on a failure and store on Retry', async () => {
		const { registry, ui, op_store, editor_service, answer, request } = setup();
		answer('write_image_asset', () => Promise.reject('invalid attachment folder name'));
		await request();
		await registry.execute(ACTION_IDS.note_update_image_paste_filename, 'pic');
		await registry.execute(ACTION_IDS.note_confirm_image_paste);
		expect(ui.image_paste_dialog.open).toBe(true);
		expect(op_store.get(ASSET_WRITE_OP)).toMatchObject({ status: 'error' });
		// The dialog shows the back end's message; the log keeps the command it came from.
		expect((op_store.get(ASSET_WRITE_OP) as { error?: string }).error).toBe('invalid attachment folder name');
		const logged = () =>
			bridge.calls
				.filter((call) => call.command === 'plugin:log|log')
				.map((call) => String((call.payload as { message?: unknown }).message));
		await vi.waitFor(() =>
			expect(logged()).toContainEqual(
				expect.stringMatching(/Write image asset failed .*write_image_asset: invalid attachment folder name/)
			)
		);
		expect(editor_service.insert_text).not.toHaveBeenCalled();

		answer('write_image_asset', () => '.assets/pic.png');
		await registry.execute(ACTION_IDS.note_confirm_image_paste);
		expect(ui.image_paste_dialog.open).toBe(false);
		expect(editor_service.insert_text).toHaveBeenCalledWith('![Screen Shot](../.assets/pic.png)');
	});

	it('insert nothing when the user switched documents while the image was stored', async () => {
		const { registry, editor_store, editor_service, answer, request } = setup();
		const stored = deferred<string>();
		answer('write_image_asset', () => stored.promise);
		await request();
		await registry.execute(ACTION_IDS.note_update_image_paste_filename, 'pic');
		const confirming = registry.execute(ACTION_IDS.note_confirm_image_paste);
		editor_store.set_open_note(open_note('other.md'));
		stored.resolve('.assets/pic.png');
		await confirming;
		expect(editor_service.insert_text).not.toHaveBeenCalled();
	});

	it('store an image of a file outside any vault beside it, with a generated name', async () => {
		const { registry, settings, editor_service, writes, answer } = setup('/home/u/Trip Notes.md');
		settings.patch_vault({ store_attachments_with_note: true });
		answer('write_external_image_asset', () => 'trip notes-7.png');
		const image = { ...IMAGE, file_name: null };
		await registry.execute(ACTION_IDS.note_insert_pasted_image, {
			note_id: '/home/u/Trip Notes.md',
			note_path: '/home/u/Trip Notes.md',
			image
		});
		expect(writes.map((write) => [write.command, write.args])).toEqual([
			[
				'write_external_image_asset',
				{ note_path: '/home/u/Trip Notes.md', mime_type: 'image/png', file_name: null, custom_filename: null }
			]
		]);
		expect(editor_service.insert_text).toHaveBeenCalledWith('![image](trip%20notes-7.png)');
	});

	it.each([
		[null, 'image'],
		['shot.png', 'shot'],
		['dir/My [1].jpeg', 'My [1]'],
		['.png', '.png'],
		['  .png', 'image'],
		['   .', 'image']
	])('name the alt text after %s', (file_name, alt) => {
		expect(image_alt_text(file_name)).toBe(alt);
	});
});
