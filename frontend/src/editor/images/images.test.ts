import { afterEach, describe, expect, it, vi } from 'vitest';
import type { EditorView } from '@milkdown/prose/view';
import { TextSelection } from '@milkdown/prose/state';
import { resolve_asset_url, resolve_folder_asset_url } from '../../assets/assets_port';
import { MilkdownEditorSession } from '../session/editor_session';
import type { ClipboardImagePort, PastedImage } from '../editor_types';
import { ActionRegistry } from '../../core/action_registry';
import { editor_host_callbacks } from '../host_callbacks';
import { register_image_paste_actions, type ImagePasteActionsInput } from '../../documents/image_paste_actions';

const toasts = vi.hoisted(() => ({ success: vi.fn(), error: vi.fn() }));
vi.mock('svelte-sonner', () => ({ toast: toasts }));

const sessions: MilkdownEditorSession[] = [];
afterEach(() => {
	for (const session of sessions.splice(0)) session.destroy();
	document.body.replaceChildren();
});

async function start(
	markdown: string,
	{
		note_path = 'notes/today.md',
		vault_id = 'v1' as string | null,
		clipboard_image = undefined as ClipboardImagePort | undefined,
		on_image_paste_failed = undefined as ((error: string) => void) | undefined,
		asset_size = undefined as ((url: string) => Promise<number>) | undefined
	} = {}
) {
	const root = document.createElement('div');
	document.body.append(root);
	const pasted: PastedImage[] = [];
	const session = new MilkdownEditorSession(
		{
			root,
			initial_markdown: markdown,
			note_path,
			vault_id,
			bullet_marker: '-',
			events: {
				on_markdown_change: () => {},
				on_dirty_state_change: () => {},
				on_code_block_heights_change: () => {},
				on_image_paste_requested: (image) => pasted.push(image),
				...(on_image_paste_failed === undefined ? {} : { on_image_paste_failed })
			}
		},
		{
			resolve_asset_url_for_vault: resolve_asset_url,
			resolve_asset_url_for_folder: resolve_folder_asset_url,
			asset_size,
			...(clipboard_image === undefined ? {} : { clipboard_image })
		}
	);
	sessions.push(session);
	await session.create();
	return { session, view: session.editor_view as EditorView, root, pasted };
}

/** A paste event as the page's clipboard gives it: the given files and texts. */
function paste_event(files: File[], texts: Record<string, string> = {}): Event {
	const event = new Event('paste', { bubbles: true, cancelable: true });
	const items = [
		...Object.keys(texts).map((type) => ({ kind: 'string', type, getAsFile: () => null })),
		...files.map((file) => ({ kind: 'file', type: file.type, getAsFile: () => file }))
	];
	const clipboard = {
		items,
		files,
		types: [...Object.keys(texts), ...(files.length > 0 ? ['Files'] : [])],
		getData: (type: string) => texts[type] ?? ''
	};
	Object.defineProperty(event, 'clipboardData', { value: clipboard });
	return event;
}

function at_end_of(view: EditorView, text: string): void {
	let found = -1;
	view.state.doc.descendants((node, pos) => {
		if (found < 0 && node.isText && node.text?.includes(text)) found = pos + node.text.indexOf(text) + text.length;
	});
	view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, found)));
}

describe('pasting images', () => {
	it.each([
		['a named screenshot', new File([new Uint8Array([1, 2, 3])], 'Shot 1.png', { type: 'image/png' }), 'Shot 1.png'],
		['an unnamed image, type in capitals', new File([new Uint8Array([9])], '', { type: 'IMAGE/JPEG' }), null]
	])('hands %s to the host and leaves the note as it was', async (_, file, file_name) => {
		const { session, view, pasted } = await start('Some text');
		const before = session.get_markdown();
		const event = paste_event([file]);
		view.dom.dispatchEvent(event);
		expect(event.defaultPrevented).toBe(true);
		await vi.waitFor(() => expect(pasted).toHaveLength(1));
		expect(pasted[0]).toEqual({
			bytes: new Uint8Array(await file.arrayBuffer()),
			mime_type: file.type,
			file_name
		});
		expect(session.get_markdown()).toBe(before);
	});

	it('leaves pastes without an image file, and pastes into code, to the others', async () => {
		const { view, pasted } = await start('Some text\n\n```\ncode\n```\n');
		// A declined paste is read again by the editor from a hidden field a moment later.
		const host = view.dom.parentElement!;
		const settled = host.childElementCount;
		const declined = async (event: Event) => {
			view.dom.dispatchEvent(event);
			expect(event.defaultPrevented).toBe(false);
			await vi.waitFor(() => expect(host.childElementCount).toBe(settled));
		};
		await declined(paste_event([new File(['x'], 'notes.txt', { type: 'text/plain' })]));
		at_end_of(view, 'code');
		await declined(paste_event([new File([new Uint8Array([1])], 'a.png', { type: 'image/png' })]));
		at_end_of(view, 'Some text');
		view.dom.dispatchEvent(paste_event([new File([new Uint8Array([2])], 'b.png', { type: 'image/png' })]));
		await vi.waitFor(() => expect(pasted.map((image) => image.file_name)).toEqual(['b.png']));
	});
});

describe('pasting the system clipboard image', () => {
	const SHOT: PastedImage = { bytes: new Uint8Array([137, 80, 78, 71]), mime_type: 'image/png', file_name: null };
	const BLOB = 'blob:fennowick://localhost/0f6feadd-9b38-4c93-bcb0-f09e699c3a73';

	function clipboard_holding(image: PastedImage | null) {
		const reads: number[] = [];
		const port: ClipboardImagePort = { read_image: async () => (reads.push(1), image) };
		return { port, reads };
	}

	it.each([
		['a paste that carries nothing', (view: EditorView) => view.dom.dispatchEvent(paste_event([])), 'Some text'],
		[
			'the page reading back a paste that carried nothing, as a blob: image',
			(view: EditorView) => view.pasteHTML(`<p>More<img src="${BLOB}"></p>`, paste_event([]) as ClipboardEvent),
			'Some textMore'
		]
	])('hands the clipboard image over for %s, and writes no blob: address', async (_, paste, written) => {
		const clipboard = clipboard_holding(SHOT);
		const { session, view, pasted } = await start('Some text', { clipboard_image: clipboard.port });
		at_end_of(view, 'Some text');
		paste(view);
		await vi.waitFor(() => expect(pasted).toEqual([SHOT]));
		expect(clipboard.reads).toHaveLength(1);
		expect(session.get_markdown().trimEnd()).toBe(written);
	});

	it('pastes nothing when the clipboard holds no image either', async () => {
		const clipboard = clipboard_holding(null);
		const { session, view, pasted } = await start('Some text', { clipboard_image: clipboard.port });
		const event = paste_event([]);
		view.dom.dispatchEvent(event);
		expect(event.defaultPrevented).toBe(true);
		await vi.waitFor(() => expect(clipboard.reads).toHaveLength(1));
		expect(pasted).toEqual([]);
		expect(session.get_markdown()).toBe('Some text');
	});

	it.each([
		['with the clipboard reader', true],
		['without it', false]
	])('leaves pastes with text to the others %s, and drops blob: images from what they paste', async (_, reader) => {
		const clipboard = clipboard_holding(SHOT);
		const { session, view, pasted } = await start('Some text', reader ? { clipboard_image: clipboard.port } : {});
		at_end_of(view, 'Some text');
		view.dom.dispatchEvent(paste_event([], { 'text/plain': 'plain' }));
		view.dom.dispatchEvent(
			paste_event([], { 'text/html': `<p>and <img src="${BLOB}">more</p>`, 'text/plain': 'and more' })
		);
		if (!reader) view.pasteHTML(`<p>last<img src="${BLOB}"></p>`, paste_event([]) as ClipboardEvent);
		await vi.waitFor(() => expect(session.get_markdown()).toMatch(reader ? /more$/ : /last$/));
		expect(session.get_markdown()).not.toContain('blob:');
		expect(clipboard.reads).toEqual([]);
		expect(pasted).toEqual([]);
	});

	/** The window's road for an editor's failure: its host callbacks, which run the paste actions. */
	function window_failure_road() {
		const registry = new ActionRegistry();
		register_image_paste_actions({ registry } as unknown as ImagePasteActionsInput);
		return editor_host_callbacks(registry).on_image_paste_failed;
	}

	const CUT_SHORT = 'the clipboard image arrived cut short; copy it again';
	const TOO_LATE = 'the clipboard did not hand over its image in time';
	it.each([
		['a cut-short image', () => Promise.reject(new Error(CUT_SHORT)), [CUT_SHORT]],
		['an owner that did not answer in time', () => Promise.reject(new Error(TOO_LATE)), [TOO_LATE]],
		[
			'any other failure of the shell',
			() => Promise.reject(new Error('Desktop shell invoke failed: plugin:clipboard|read_image: no display')),
			['no display']
		],
		['a successful read', () => Promise.resolve(SHOT), []],
		['an empty clipboard', () => Promise.resolve(null), []]
	] as const)('tells the user why no clipboard image was pasted, after %s', async (_, read, shown) => {
		toasts.error.mockClear();
		const settled: unknown[] = [];
		const port: ClipboardImagePort = {
			read_image: () => read().finally(() => void setTimeout(() => settled.push(1)))
		};
		const { view } = await start('Some text', { clipboard_image: port, on_image_paste_failed: window_failure_road() });
		view.dom.dispatchEvent(paste_event([]));
		// The read's outcome has been handed on once a task after it settled has run.
		await vi.waitFor(() => expect(settled).toHaveLength(1));
		await vi.waitFor(() =>
			expect(toasts.error.mock.calls).toEqual(shown.map((error) => [`Could not paste the image: ${error}`]))
		);
	});
});

describe('inline images', () => {
	it.each([
		['notes/today.md', 'v1', '../.assets/My%20Shot.png', 'fennowick-asset://vault/v1/.assets/My%20Shot.png'],
		['notes/today.md', 'v1', 'pic.png?x#y', 'fennowick-asset://vault/v1/notes/pic.png'],
		['notes/today.md', 'v1', 'https://example.com/a.png', 'https://example.com/a.png'],
		['notes/today.md', null, 'pic.png', 'pic.png'],
		['/home/u/docs/n.md', null, '../img/a%20b.png', 'fennowick-asset://folder/%2Fhome%2Fu%2Fdocs%2F../img/a%20b.png']
	])('in %s (vault %s) load %s from its asset address', async (note_path, vault_id, source, url) => {
		const { root } = await start(`See ![alt](${source} "Title") here`, { note_path, vault_id });
		const img = root.querySelector('img');
		expect(img?.getAttribute('src')).toBe(url);
		expect(img?.getAttribute('alt')).toBe('alt');
		expect(img?.getAttribute('title')).toBe('Title');
	});

	it('mark images meant for one colour scheme and read their ratio from the alt text', async () => {
		const { root } = await start('A ![0.5](dark.png#gh-dark-mode-only) b ![x](light.png#gh-light-mode-only) c');
		const [dark, light] = Array.from(root.querySelectorAll('img'));
		expect(dark.dataset.schemeOnly).toBe('dark');
		expect(dark.style.getPropertyValue('--image-ratio')).toBe('0.5');
		expect(light.dataset.schemeOnly).toBe('light');
		expect(light.style.getPropertyValue('--image-ratio')).toBe('1');
	});

	it.each([
		'Text ![alt](a.png) more\n',
		'Text ![alt](<with space.png> "A title") more\n',
		'![](../.assets/shot-1700000000123.png)\n',
		'- item ![i](x.png)\n',
		'> quote ![q](https://example.com/q.png)\n'
	])('write %j back unchanged', async (markdown) => {
		const { session } = await start(markdown);
		expect(session.get_markdown()).toBe(markdown);
	});
});

describe('images in raw HTML blocks', () => {
	it('load through the same asset addresses as Markdown images, and leave the block as written', async () => {
		const markdown = '<p align="center">\n  <img src="../.assets/logo.png" width="40">\n</p>\n';
		const { root, session } = await start(markdown);
		const img = root.querySelector('.html-block img');
		expect(img?.getAttribute('src')).toBe('fennowick-asset://vault/v1/.assets/logo.png');
		expect((img as HTMLElement | null)?.dataset.renderState).toBeUndefined();
		expect(session.get_markdown()).toBe(markdown);
	});
});

describe('an image the page was not given', () => {
	// A vault's note, and a single file's note outside the window's root, whose images load
	// from beside it.
	it.each([
		['notes/today.md', 'fennowick-asset://vault/v1/notes/'],
		['/home/u/letters/today.md', 'fennowick-asset://folder/%2Fhome%2Fu%2Fletters/']
	])('shows the file size in its error state, block and inline alike (%s)', async (note_path, base) => {
		const asked: string[] = [];
		const sizes: Record<string, number> = {
			[`${base}big.png`]: 300 * 1024 * 1024,
			[`${base}mid.jpg`]: 4.2 * 1024 * 1024
		};
		const { root } = await start('![](big.png)\n\nText ![](mid.jpg) and ![](gone.png)\n', {
			note_path,
			asset_size: async (url) => {
				asked.push(url);
				if (sizes[url] === undefined) throw new Error('no file to show at ' + url);
				return sizes[url];
			}
		});
		for (const img of root.querySelectorAll('img')) img.dispatchEvent(new Event('error'));
		await vi.waitFor(() => {
			expect(root.querySelector<HTMLElement>('.image-block')?.dataset.errorText).toBe('Image not shown (300 MB)');
			expect(root.querySelector<HTMLElement>('p img')?.dataset.errorText).toBe('Image not shown (4.2 MB)');
		});
		expect(root.querySelector<HTMLElement>('.image-block')?.dataset.renderState).toBe('error');
		expect(root.querySelectorAll<HTMLElement>('p img')[1]?.dataset.errorText).toBeUndefined();
		expect(asked.sort()).toEqual([`${base}big.png`, `${base}gone.png`, `${base}mid.jpg`]);
	});
});
