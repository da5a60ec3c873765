import { afterEach, describe, expect, it, vi } from 'vitest';
import { undo } from '@milkdown/prose/history';
import { NodeSelection } from '@milkdown/prose/state';
import type { Node } from '@milkdown/prose/model';
import type { EditorView } from '@milkdown/prose/view';
import { caret_at, position_of_text, type_text, use_sessions } from '../../testing/editor_session_fixture';
import { reveal_label } from '$shared/platform';
import { resolve_asset_url } from '../../assets/assets_port';
import type { EditorPortOptions } from '../editor_types';
import { image_placeholders } from './image_block_view';

const open = use_sessions();
const ASSETS: EditorPortOptions = { resolve_asset_url_for_vault: resolve_asset_url };

afterEach(() => {
	vi.restoreAllMocks();
});

function blocks(view: EditorView): Record<string, unknown>[] {
	const found: Record<string, unknown>[] = [];
	view.state.doc.descendants((node) => {
		if (node.type.name === 'image-block') found.push({ ...node.attrs });
		return true;
	});
	return found;
}

function types_of(node: Node): string[] {
	const names: string[] = [];
	node.forEach((child) => names.push(child.type.name));
	return names;
}

/** What a save after an edit writes: the serializer's text of the whole document. */
async function written(markdown: string): Promise<{ text: string; view: EditorView }> {
	const { session, view } = await open(markdown);
	return { text: session.write_document(), view };
}

describe('image blocks in Markdown', () => {
	it.each([
		['an image with a title', '![Diagram](d.png "The flow")\n', { src: 'd.png', caption: 'The flow', ratio: 1 }],
		['a ratio in the alt text', '![0.75](<My Shot.png>)\n', { src: 'My Shot.png', caption: '', ratio: 0.75 }],
		['an alt text of 0', '![0](z.png)\n', { src: 'z.png', caption: '', ratio: 1 }],
		['an empty alt text', '![](e.png)\n', { src: 'e.png', caption: '', ratio: 1 }],
		[
			'a description with a ratio',
			'![Pier at dusk|1.50](p.png)\n',
			{ src: 'p.png', ratio: 1.5, alt: 'Pier at dusk|1.50' }
		],
		['a description that holds a number', '![Route 66](r.png)\n', { src: 'r.png', ratio: 1, alt: 'Route 66' }],
		['a number that is no plain decimal', '![1e3](n.png)\n', { src: 'n.png', ratio: 1, alt: '1e3' }],
		['an empty source', '![1.00](<>)\n', { src: '', caption: '', ratio: 1 }],
		['a reference image', '![Logo][l]\n\n[l]: https://example.org/l.png\n', null],
		['an image in a quote', '> ![0.50](q.png "Q")\n', { src: 'q.png', caption: 'Q', ratio: 0.5 }],
		[
			'an image after an item\u2019s first paragraph',
			'- one\n\n  ![2](i.png)\n',
			{ src: 'i.png', caption: '', ratio: 2 }
		]
	])('read %s as a block', async (_, markdown, attrs) => {
		const { view } = await open(markdown);
		const [block] = blocks(view);
		if (attrs === null) expect(block).toMatchObject({ src: 'https://example.org/l.png', ratio: 1 });
		else expect(block).toMatchObject(attrs);
	});

	it.each([
		['an image inside text', 'Text ![alt](a.png) more\n'],
		['an item\u2019s first image', '- ![first](f.png)\n'],
		['a linked image', '[![Badge](b.svg)](https://example.org)\n'],
		['two images', '![a](a.png) ![b](b.png)\n']
	])('leave %s inline', async (_, markdown) => {
		const { view } = await open(markdown);
		expect(blocks(view)).toEqual([]);
		let images = 0;
		view.state.doc.descendants((node) => {
			if (node.type.name === 'image') images += 1;
		});
		expect(images).toBeGreaterThan(0);
	});

	it.each([
		['keeps an alt text that reads as the ratio', '![Diagram](d.png "The flow")\n', '![Diagram](d.png "The flow")\n'],
		['keeps a ratio as written', '![0.5](<my pic.png>)\n', '![0.5](<my pic.png>)\n'],
		['keeps an empty source', '![1.00](<>)\n', '![1.00]()\n'],
		['keeps a scheme suffix', '![1.00](d.png#gh-dark-mode-only)\n', '![1.00](d.png#gh-dark-mode-only)\n'],
		['inlines a reference', '![Logo][l]\n\n[l]: https://example.org/l.png\n', '![Logo](https://example.org/l.png)\n']
	])('a save after an edit %s', async (_, markdown, expected) => {
		const { text } = await written(markdown);
		expect(text).toBe(expected);
	});

	it.each([
		['a new ratio', { ratio: 0.8 }, '![Diagram|0.80](d.png "The flow")\n'],
		['a ratio that is no number above 0', { ratio: -2 }, '![Diagram](d.png "The flow")\n'],
		['an emptied caption', { caption: '' }, '![Diagram](d.png)\n'],
		['a caption that is no text', { caption: 7 }, '![Diagram](d.png)\n']
	])('writes the ratio with two decimals and the caption as the title after %s', async (_, attrs, expected) => {
		const { session, view } = await open('![Diagram](d.png "The flow")\n');
		let tr = view.state.tr;
		for (const [name, value] of Object.entries(attrs)) tr = tr.setNodeAttribute(0, name, value);
		view.dispatch(tr);
		expect(session.get_markdown()).toBe(expected);
	});

	it('writes a block made in the editor with the alt text typed for it', async () => {
		const { session, view } = await open('Intro\n\nx\n');
		const at = position_of_text(view, 'x');
		view.dispatch(view.state.tr.delete(at, at + 1));
		type_text(view, '![The north pier](new.png)', at);
		expect(blocks(view)).toEqual([{ src: 'new.png', caption: '', ratio: 1, alt: 'The north pier' }]);
		// The empty paragraph the caret went to stays in the note.
		expect(session.get_markdown()).toBe('Intro\n\n![The north pier](new.png)\n\n');
	});

	it.each([
		['a described image', '![Pier at dusk](p.png)\n', 'Pier at dusk', '![Pier at dusk|0.60](p.png)\n'],
		['an image whose alt is its ratio', '![1.20](p.png)\n', '', '![0.60](p.png)\n'],
		['an image resized before', '![Pier at dusk|1.20](p.png)\n', 'Pier at dusk', '![Pier at dusk|0.60](p.png)\n']
	])('shows the description of %s as its alt text and keeps it through a resize', async (_, markdown, alt, resized) => {
		const { session, view, root } = await open(markdown);
		expect(root.querySelector<HTMLImageElement>('.image-block img')?.alt).toBe(alt);
		view.dispatch(view.state.tr.setNodeAttribute(0, 'ratio', 0.6));
		expect(session.get_markdown()).toBe(resized);
		expect(root.querySelector<HTMLImageElement>('.image-block img')?.alt).toBe(alt);
	});

	it('parses and writes the clipboard form', async () => {
		const { view } = await open('![0.50](c.png "Cap")\n');
		const block = view.state.doc.firstChild!;
		const dom = block.type.spec.toDOM!(block) as [string, Record<string, string>];
		expect(dom).toEqual(['img', { 'data-type': 'image-block', src: 'c.png', caption: 'Cap', ratio: '0.5' }]);
		const rule = block.type.spec.parseDOM![0];
		const img = document.createElement('img');
		img.dataset.type = 'image-block';
		img.setAttribute('src', 'p.png');
		expect(rule.getAttrs!(img)).toEqual({ src: 'p.png', caption: '', ratio: 1 });
	});
});

describe('the image-block converter', () => {
	it.each([
		// [case, note, edit, blocks after]
		[
			'an image left alone by deleting the text around it',
			'Text ![0.5](a.png "Cap") more\n',
			'strip',
			[{ src: 'a.png', caption: 'Cap', ratio: 0.5 }]
		],
		['typed image syntax', 'Intro\n\nx\n', '![alt](typed.png)', [{ src: 'typed.png', caption: '', ratio: 1 }]],
		[
			'typed image syntax with blanks around',
			'Intro\n\nx\n',
			'  ![](b.png) ',
			[{ src: 'b.png', caption: '', ratio: 1 }]
		],
		['typed image syntax after text', 'Intro\n\nx\n', 'see ![a](c.png)', []],
		['a typed source with a blank', 'Intro\n\nx\n', '![a](a b.png)', []],
		['typed image syntax in an item\u2019s first paragraph', '- x\n', '![a](d.png)', []]
	])('%s', async (_, markdown, edit, expected) => {
		const { view } = await open(markdown);
		if (edit === 'strip') {
			for (const text of [' more', 'Text ']) {
				const at = position_of_text(view, text);
				caret_at(view, at + 1);
				view.dispatch(view.state.tr.delete(at, at + text.length));
			}
		} else {
			const at = position_of_text(view, 'x');
			view.dispatch(view.state.tr.delete(at, at + 1));
			type_text(view, edit, at);
		}
		expect(blocks(view).map(({ alt: _alt, ...attrs }) => attrs)).toEqual(expected);
	});

	it('puts the caret after the block, in a new paragraph at the end, and is undone as a whole', async () => {
		const { session, view } = await open('Intro\n\nx\n');
		const at = position_of_text(view, 'x');
		view.dispatch(view.state.tr.delete(at, at + 1));
		type_text(view, '![a](end.png)', at);
		expect(types_of(view.state.doc)).toEqual(['paragraph', 'image-block', 'paragraph']);
		expect(view.state.selection.$from.parent.type.name).toBe('paragraph');
		expect(view.state.selection.from).toBe(view.state.doc.content.size - 1);
		undo(view.state, view.dispatch);
		expect(blocks(view)).toEqual([]);
		expect(session.get_markdown()).not.toContain('end.png');
	});
});

interface Pending {
	resolve: (url: string) => void;
	reject: (error: unknown) => void;
	path: string;
}

/** A resolver whose answers the test gives, one per asked path. */
function deferred_resolver() {
	const asked: Pending[] = [];
	const options: EditorPortOptions = {
		resolve_asset_url_for_vault: (_vault, path) =>
			new Promise<string>((resolve, reject) => asked.push({ resolve, reject, path }))
	};
	return { asked, options };
}

function parts(root: HTMLElement) {
	const block = root.querySelector<HTMLElement>('.image-block')!;
	return {
		block,
		img: block.querySelector<HTMLImageElement>('img')!,
		caption: block.querySelector<HTMLInputElement>('.caption-input')!,
		buttons: Array.from(block.querySelectorAll<HTMLButtonElement>('.operation button')),
		handle: block.querySelector<HTMLElement>('.image-resize-handle')!
	};
}

/** The picture as loaded with a natural size, in a block of the given width. */
function loaded(block: HTMLElement, img: HTMLImageElement, natural: [number, number], width: number): void {
	vi.spyOn(block, 'getBoundingClientRect').mockReturnValue(new DOMRect(0, 0, width, 10));
	Object.defineProperty(img, 'naturalWidth', { value: natural[0], configurable: true });
	Object.defineProperty(img, 'naturalHeight', { value: natural[1], configurable: true });
	img.dispatchEvent(new Event('load'));
}

describe('the image block view', () => {
	it('shows a source at once, fits its height to the ratio and is ready once loaded', async () => {
		const { root, view } = await open('![0.50](pic.png)\n', { options: ASSETS });
		const { block, img } = parts(root);
		expect(img.getAttribute('src')).toBe('fennowick-asset://vault/v1/notes/pic.png');
		expect(block.dataset.renderState).toBe('pending');
		loaded(block, img, [1000, 400], 500);
		expect(parseFloat(img.style.height)).toBe(100.0);
		expect(block.dataset.renderState).toBe('ready');
		loaded(block, img, [300, 120], 500);
		// Narrower than the column: its own height.
		expect(parseFloat(img.style.height)).toBe(60.0);
		// Another source for the same file keeps the loaded picture.
		view.dispatch(view.state.tr.setNodeAttribute(0, 'src', './pic.png'));
		expect(img.getAttribute('src')).toBe('fennowick-asset://vault/v1/notes/pic.png');
		expect(block.dataset.renderState).toBe('ready');
	});

	it('shows the loading picture while a source resolves, and drops an answer for a source it left', async () => {
		const { asked, options } = deferred_resolver();
		const { root, view } = await open('![1](first.png)\n', { options });
		const { block, img } = parts(root);
		expect(img.getAttribute('src')).toBe(image_placeholders().loading);
		expect(block.dataset.renderState).toBe('pending');
		loaded(block, img, [1200, 675], 600);
		expect(block.dataset.renderState).toBe('pending');
		view.dispatch(view.state.tr.setNodeAttribute(0, 'src', 'second.png'));
		expect(asked.map((a) => a.path)).toEqual(['notes/first.png', 'notes/second.png']);
		asked[0].resolve('asset://first');
		asked[1].resolve('asset://second');
		await vi.waitFor(() => expect(img.getAttribute('src')).toBe('asset://second'));
		await Promise.resolve();
		expect(img.getAttribute('src')).toBe('asset://second');
	});

	it.each([
		['the resolver fails', async (p: Pending) => p.reject(new Error('no root'))],
		[
			'the picture does not load',
			async (p: Pending, img: HTMLImageElement) => {
				p.resolve('asset://broken');
				await vi.waitFor(() => expect(img.getAttribute('src')).toBe('asset://broken'));
				img.dispatchEvent(new Event('error'));
			}
		]
	])('shows the error picture and logs it when %s', async (_, fail) => {
		const logged = vi.spyOn(console, 'error').mockImplementation(() => {});
		const { asked, options } = deferred_resolver();
		const { root } = await open('![1](gone.png)\n', { options });
		const { block, img } = parts(root);
		await fail(asked[0], img);
		await vi.waitFor(() => expect(block.dataset.renderState).toBe('error'));
		expect(img.getAttribute('src')).toBe(image_placeholders().error);
		loaded(block, img, [1200, 675], 600);
		expect(block.dataset.renderState).toBe('error');
		await vi.waitFor(() =>
			expect(logged).toHaveBeenCalledWith(
				expect.stringContaining('[image_block_view] Failed to resolve asset URL for image block')
			)
		);
	});

	it('marks sources meant for one colour scheme and a selected block', async () => {
		const { root, view } = await open(
			'![1](d.png#gh-dark-mode-only)\n\n![1](l.png#gh-light-mode-only)\n\n![1](p.png)\n'
		);
		const [dark, light, plain] = Array.from(root.querySelectorAll<HTMLElement>('.image-block'));
		expect([dark.dataset.schemeOnly, light.dataset.schemeOnly, plain.dataset.schemeOnly]).toEqual([
			'dark',
			'light',
			undefined
		]);
		const select = (pos: number) =>
			view.dispatch(view.state.tr.setSelection(NodeSelection.create(view.state.doc, pos)));
		select(1);
		expect([dark, light].map((block) => block.classList.contains('selected'))).toEqual([false, true]);
		select(0);
		expect([dark, light].map((block) => block.classList.contains('selected'))).toEqual([true, false]);
	});

	it('stores a resized height as a ratio of the fitted one, at least 100 px, and nothing before the picture loaded', async () => {
		const { root, view, session } = await open('![1](pic.png)\n\nEnd\n');
		const { block, img, handle } = parts(root);
		const drag = (to_y: number) => {
			handle.dispatchEvent(new PointerEvent('pointerdown', { bubbles: true, cancelable: true, clientY: 0 }));
			expect(document.body.style.getPropertyValue('user-select')).toBe('none');
			window.dispatchEvent(new PointerEvent('pointermove', { clientY: to_y }));
			window.dispatchEvent(new PointerEvent('pointerup', { clientY: to_y }));
			expect(document.body.style.getPropertyValue('user-select')).toBe('');
		};
		vi.spyOn(img, 'getBoundingClientRect').mockReturnValue(new DOMRect(0, 0, 0, 0));
		drag(300);
		expect(blocks(view)[0].ratio).toBe(1);
		loaded(block, img, [800, 400], 400);
		expect(parseFloat(img.style.height)).toBe(200.0);
		drag(150);
		expect(blocks(view)[0].ratio).toBe(0.75);
		expect(parseFloat(img.style.height)).toBe(150.0);
		drag(-40);
		expect(blocks(view)[0].ratio).toBe(0.5);
		expect(session.get_markdown()).toBe('![0.50](pic.png)\n\nEnd\n');
	});

	it('stores a caption typed after a pause or when the field is left, and shows it as alt text', async () => {
		const { root, view } = await open('![1](pic.png)\n');
		const { caption, buttons, img } = parts(root);
		expect(caption.hidden).toBe(true);
		buttons[0].click();
		expect(caption.hidden).toBe(false);
		caption.focus();
		caption.value = 'First';
		caption.dispatchEvent(new Event('input'));
		expect(blocks(view)[0].caption).toBe('');
		await vi.waitFor(() => expect(blocks(view)[0].caption).toBe('First'), { timeout: 5_000 });
		const src = img.getAttribute('src');
		caption.value = 'Second';
		caption.dispatchEvent(new Event('input'));
		caption.blur();
		expect(blocks(view)[0].caption).toBe('Second');
		expect(img.alt).toBe('Second');
		// A caption change does not load the picture again.
		expect(img.getAttribute('src')).toBe(src);
		expect(parts(root).block.dataset.renderState).toBe('pending');
	});

	it('turns the caption on for an update that brings one', async () => {
		const { root, view } = await open('![1](pic.png)\n');
		view.dispatch(view.state.tr.setNodeAttribute(0, 'caption', 'From elsewhere'));
		const { caption } = parts(root);
		expect(caption.hidden).toBe(false);
		expect(caption.value).toBe('From elsewhere');
	});

	it('asks for a link while it has no source and stores the trimmed text', async () => {
		const { root, view } = await open('![1.00](<>)\n');
		const { block, img } = parts(root);
		const panel = block.querySelector<HTMLElement>('.image-edit')!;
		const field = panel.querySelector<HTMLInputElement>('.link-input-area input')!;
		const hint = panel.querySelector<HTMLElement>('.link-input-area .placeholder')!;
		expect([img.hidden, panel.hidden, hint.textContent, hint.hidden]).toEqual([
			true,
			false,
			'or paste the image link ...',
			false
		]);
		const confirm = panel.querySelector<HTMLButtonElement>('button')!;
		expect(confirm.textContent).toBe('Confirm ⏎');
		confirm.click();
		expect(blocks(view)[0].src).toBe('');
		field.value = '  https://example.org/p.png ';
		field.dispatchEvent(new Event('input'));
		expect(hint.hidden).toBe(true);
		field.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true }));
		expect(blocks(view)[0].src).toBe('https://example.org/p.png');
		expect([img.hidden, panel.hidden, img.getAttribute('src')]).toEqual([false, true, 'https://example.org/p.png']);
	});

	it('reveals a local file through the host, and offers nothing for a remote one', async () => {
		const revealed: string[] = [];
		const { root } = await open('![1](../.assets/a%20b.png)\n\n![1](https://example.org/r.png)\n', {
			events: { on_reveal_file: (path) => revealed.push(path) }
		});
		const [local, remote] = Array.from(root.querySelectorAll<HTMLElement>('.image-block')).map(parts_of_block);
		expect(local.reveal?.hidden).toBe(false);
		expect(local.reveal?.getAttribute('aria-label')).toBe(reveal_label);
		expect(remote.reveal?.hidden).toBe(true);
		local.reveal!.click();
		expect(revealed).toEqual(['.assets/a b.png']);
	});

	it('changes nothing in a read-only editor', async () => {
		const { root, view, session } = await open('![1](pic.png)\n');
		view.setProps({ editable: () => false });
		const { block, img, caption, buttons, handle } = parts(root);
		loaded(block, img, [800, 400], 400);
		buttons[0].click();
		expect(caption.hidden).toBe(true);
		handle.dispatchEvent(new PointerEvent('pointerdown', { bubbles: true, cancelable: true, clientY: 0 }));
		window.dispatchEvent(new PointerEvent('pointermove', { clientY: 300 }));
		window.dispatchEvent(new PointerEvent('pointerup', { clientY: 300 }));
		expect(session.get_markdown()).toBe('![1](pic.png)\n');
		expect(session.is_dirty()).toBe(false);
	});
});

function parts_of_block(block: HTMLElement) {
	return { block, reveal: block.querySelectorAll<HTMLButtonElement>('.operation button')[1] ?? null };
}

describe('an image link inserted at the cursor', () => {
	it.each([
		['beside text, stays inline', 'Start text\n', 'Start ', 'Start ![Shot](.assets/s.png)text\n', 0],
		['into an empty paragraph, becomes a block', 'Intro\n\nx\n', '', 'Intro\n\n![Shot](.assets/s.png)\n\n', 1]
	])('%s', async (_, markdown, before, expected, count) => {
		const { session, view } = await open(markdown);
		const text = before === '' ? 'x' : 'Start';
		const at = position_of_text(view, text);
		if (before === '') view.dispatch(view.state.tr.delete(at, at + 1));
		caret_at(view, before === '' ? at : at + before.length);
		session.insert_text_at_cursor('![Shot](.assets/s.png)');
		expect(blocks(view)).toHaveLength(count);
		expect(session.get_markdown()).toBe(expected);
	});
});
