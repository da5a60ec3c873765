import type { Node } from '@milkdown/prose/model';
import type { EditorView, NodeView } from '@milkdown/prose/view';
import { $view } from '@milkdown/utils';
import { create_logger } from '$shared/logger';
import { reveal_label } from '$shared/platform';
import { lock_user_select } from '$shared/selection_lock';
import { css_zoom } from '../code_block/code_block_ui';
import { icon_element, type IconName } from '../code_block/icons';
import { image_block_attrs, image_block_node, shown_alt, type ImageBlockAttrs } from './image_block';
import { image_error_text, scheme_only, type ImageSourceResolver } from './image_source_url';

const log = create_logger('image_block_view');

/** Shows a block's image file in the file manager; the session decides which sources name one. */
export interface ImageReveal {
	can_reveal(source: string): boolean;
	reveal(source: string): void;
}

const CAPTION_DELAY_MS = 1_000;
const MIN_HEIGHT_PX = 100;

function placeholder(name: IconName, stroke: string): string {
	const svg = icon_element(name, 24);
	svg.setAttribute('xmlns', 'http://www.w3.org/2000/svg');
	svg.setAttribute('width', '1200');
	svg.setAttribute('height', '675');
	svg.setAttribute('stroke', stroke);
	return `data:image/svg+xml;charset=utf-8,${encodeURIComponent(svg.outerHTML)}`;
}

let placeholders: { loading: string; error: string } | null = null;

/** The pictures shown while a source resolves and when it fails. */
export function image_placeholders(): { loading: string; error: string } {
	placeholders ??= { loading: placeholder('loader-circle', '#71717a'), error: placeholder('image-off', '#b91c1c') };
	return placeholders;
}

function element<K extends keyof HTMLElementTagNameMap>(tag: K, class_name: string): HTMLElementTagNameMap[K] {
	const made = document.createElement(tag);
	made.className = class_name;
	return made;
}

/** An image standing alone in a paragraph: a centred picture with its caption, resize handle and link field. */
export class ImageBlockView implements NodeView {
	readonly dom: HTMLDivElement;
	readonly #img: HTMLImageElement;
	readonly #caption_button: HTMLButtonElement;
	readonly #reveal_button: HTMLButtonElement | null;
	readonly #caption: HTMLInputElement;
	#edit: { panel: HTMLDivElement; field: HTMLInputElement; hint: HTMLSpanElement } | null = null;
	#node: Node;
	#source: string | null = null;
	#fitted: number | null = null;
	#loaded_url: string | null = null;
	#caption_on: boolean;
	#caption_timer: ReturnType<typeof setTimeout> | null = null;
	#end_resize: (() => void) | null = null;

	constructor(
		node: Node,
		private readonly view: EditorView,
		private readonly get_pos: () => number | undefined,
		private readonly resolve: ImageSourceResolver,
		private readonly reveal: ImageReveal | null
	) {
		this.#node = node;
		this.dom = element('div', 'image-block');
		this.dom.dataset.type = 'image-block';
		const wrapper = element('div', 'image-wrapper');
		const operations = element('div', 'operation');
		this.#caption_button = element('button', 'operation-item');
		this.#caption_button.type = 'button';
		this.#caption_button.textContent = '💬';
		this.#caption_button.addEventListener('click', () => {
			if (!this.view.editable) return;
			this.#caption_on = !this.#caption_on;
			this.#render();
		});
		operations.append(this.#caption_button);
		this.#reveal_button = null;
		if (reveal !== null) {
			const button = element('button', 'operation-item');
			button.type = 'button';
			button.textContent = '📂';
			button.title = reveal_label;
			button.setAttribute('aria-label', reveal_label);
			button.addEventListener('click', () => reveal.reveal(image_block_attrs(this.#node).src));
			operations.append(button);
			this.#reveal_button = button;
		}
		this.#img = element('img', 'image');
		this.#img.addEventListener('load', () => this.#loaded());
		this.#img.addEventListener('error', () => this.#load_failed());
		const handle = element('div', 'image-resize-handle');
		handle.addEventListener('pointerdown', (event) => this.#start_resize(event));
		wrapper.append(operations, this.#img, handle);
		this.#caption = element('input', 'caption-input');
		this.#caption.placeholder = 'Image caption';
		this.#caption.addEventListener('input', () => this.#schedule_caption());
		this.#caption.addEventListener('blur', () => this.#store_caption());
		this.#caption.addEventListener('dragstart', (event) => event.preventDefault());
		this.dom.append(wrapper, this.#caption);
		const attrs = image_block_attrs(node);
		this.#caption_on = attrs.caption !== '';
		this.#render();
		this.#show_source(attrs.src);
	}

	update(node: Node): boolean {
		if (node.type !== this.#node.type) return false;
		if (node.sameMarkup(this.#node)) {
			this.#node = node;
			return true;
		}
		const before = image_block_attrs(this.#node);
		this.#node = node;
		const attrs = image_block_attrs(node);
		if (attrs.caption !== '' && attrs.caption !== before.caption) this.#caption_on = true;
		this.#render();
		this.#show_source(attrs.src);
		if (attrs.ratio !== before.ratio) this.#fit();
		return true;
	}

	selectNode(): void {
		this.dom.classList.add('selected');
	}

	deselectNode(): void {
		this.dom.classList.remove('selected');
	}

	stopEvent(event: Event): boolean {
		const target = event.target;
		if (!(target instanceof globalThis.Node)) return false;
		return this.#caption.contains(target) || (this.#edit?.field.contains(target) ?? false);
	}

	ignoreMutation(): boolean {
		return true;
	}

	destroy(): void {
		this.#source = null;
		if (this.#caption_timer !== null) clearTimeout(this.#caption_timer);
		this.#caption_timer = null;
		this.#end_resize?.();
		this.dom.remove();
	}

	#render(): void {
		const { src, caption } = image_block_attrs(this.#node);
		const has_source = src !== '';
		if (document.activeElement !== this.#caption) this.#caption.value = caption;
		this.#img.alt = shown_alt(this.#node);
		this.#img.hidden = !has_source;
		this.#caption.hidden = !has_source || !this.#caption_on;
		if (this.#reveal_button !== null) this.#reveal_button.hidden = !has_source || !this.reveal!.can_reveal(src);
		if (!has_source) this.#edit_panel().panel.hidden = false;
		else if (this.#edit !== null) this.#edit.panel.hidden = true;
	}

	#show_source(src: string): void {
		if (src === this.#source) return;
		this.#source = src;
		const scheme = scheme_only(src);
		if (scheme === null) delete this.dom.dataset.schemeOnly;
		else this.dom.dataset.schemeOnly = scheme;
		if (src === '') return;
		this.dom.dataset.renderState = 'pending';
		const failed = (error: unknown) => {
			if (this.#source !== src) return;
			log.error('Failed to resolve asset URL for image block', { error: String(error) });
			this.#show_error();
		};
		let answer: string | Promise<string>;
		try {
			answer = this.resolve(src);
		} catch (error) {
			failed(error);
			return;
		}
		if (typeof answer === 'string') {
			this.#load(answer);
			return;
		}
		this.#load(image_placeholders().loading);
		answer.then((url) => {
			if (this.#source === src) this.#load(url);
		}, failed);
	}

	#load(url: string): void {
		if (this.#img.getAttribute('src') === url) {
			// Another source naming the same file (a note saved elsewhere): the picture stays as loaded.
			if (this.#loaded_url === url) this.#loaded();
			return;
		}
		this.#loaded_url = null;
		delete this.dom.dataset.errorText;
		this.#img.removeAttribute('title');
		this.#img.style.removeProperty('height');
		this.#fitted = null;
		this.dom.dataset.renderState = 'pending';
		this.#img.src = url;
	}

	#show_error(): void {
		this.#load(image_placeholders().error);
		this.dom.dataset.renderState = 'error';
		const source = this.#source;
		if (source === null) return;
		void image_error_text(this.resolve, source).then((text) => {
			if (text === null || this.#source !== source || this.dom.dataset.renderState !== 'error') return;
			this.#img.title = text;
			this.#img.alt = text;
			this.dom.dataset.errorText = text;
		});
	}

	#loaded(): void {
		this.#fit();
		const url = this.#img.getAttribute('src');
		this.#loaded_url = url;
		const { loading, error } = image_placeholders();
		if (url !== loading && url !== error) this.dom.dataset.renderState = 'ready';
	}

	#load_failed(): void {
		const url = this.#img.getAttribute('src');
		if (url === null || url === image_placeholders().error) return;
		log.error('Failed to resolve asset URL for image block', { error: `could not load ${url}` });
		this.#show_error();
	}

	#fit(): void {
		const width = this.dom.getBoundingClientRect().width / css_zoom(this.dom);
		const { naturalWidth, naturalHeight } = this.#img;
		if (width === 0 || naturalWidth === 0 || naturalHeight === 0) return;
		this.#fitted = naturalWidth < width ? naturalHeight : (width * naturalHeight) / naturalWidth;
		this.#img.style.height = `${(this.#fitted * image_block_attrs(this.#node).ratio).toFixed(2)}px`;
	}

	#start_resize(event: PointerEvent): void {
		if (!this.view.editable || this.#end_resize !== null) return;
		event.preventDefault();
		const top = this.#img.getBoundingClientRect().top;
		const zoom = css_zoom(this.dom);
		const release = lock_user_select();
		let height: number | null = null;
		const move = (moved: PointerEvent) => {
			height = Math.max(MIN_HEIGHT_PX, (moved.clientY - top) / zoom);
			this.#img.style.height = `${height.toFixed(2)}px`;
		};
		const end = () => {
			window.removeEventListener('pointermove', move);
			window.removeEventListener('pointerup', up);
			window.removeEventListener('pointercancel', up);
			release();
			this.#end_resize = null;
		};
		const up = () => {
			end();
			if (height === null || this.#fitted === null || this.#fitted <= 0) return;
			const ratio = Math.round((height / this.#fitted) * 100) / 100;
			if (Number.isFinite(ratio) && ratio > 0) this.#set({ ratio });
		};
		window.addEventListener('pointermove', move);
		window.addEventListener('pointerup', up);
		window.addEventListener('pointercancel', up);
		this.#end_resize = end;
	}

	#schedule_caption(): void {
		if (this.#caption_timer !== null) clearTimeout(this.#caption_timer);
		this.#caption_timer = setTimeout(() => this.#store_caption(), CAPTION_DELAY_MS);
	}

	#store_caption(): void {
		if (this.#caption_timer !== null) clearTimeout(this.#caption_timer);
		this.#caption_timer = null;
		const caption = this.#caption.value;
		if (caption !== image_block_attrs(this.#node).caption) this.#set({ caption });
	}

	#edit_panel(): { panel: HTMLDivElement; field: HTMLInputElement; hint: HTMLSpanElement } {
		if (this.#edit !== null) return this.#edit;
		const panel = element('div', 'image-edit');
		const icon = element('span', 'image-icon');
		icon.textContent = '🌌';
		const area = element('div', 'link-input-area');
		const field = element('input', 'link-input');
		const hint = element('span', 'placeholder');
		hint.textContent = 'or paste the image link ...';
		const confirm = element('button', 'confirm');
		confirm.type = 'button';
		confirm.textContent = 'Confirm ⏎';
		const store = () => {
			const src = field.value.trim();
			if (src !== '') this.#set({ src });
		};
		field.addEventListener('input', () => (hint.hidden = field.value !== ''));
		field.addEventListener('keydown', (event) => {
			if (event.key !== 'Enter') return;
			event.preventDefault();
			store();
		});
		field.addEventListener('dragstart', (event) => event.preventDefault());
		confirm.addEventListener('click', store);
		area.append(field, hint);
		panel.append(icon, area, confirm);
		this.dom.append(panel);
		this.#edit = { panel, field, hint };
		return this.#edit;
	}

	/** Stores attributes on the node where it stands now, in one step; a read-only editor changes nothing. */
	#set(attrs: Partial<ImageBlockAttrs>): void {
		if (!this.view.editable) return;
		const pos = this.get_pos();
		if (pos === undefined) return;
		let tr = this.view.state.tr;
		for (const [name, value] of Object.entries(attrs)) tr = tr.setNodeAttribute(pos, name, value);
		this.view.dispatch(tr);
	}
}

export function image_block_view(resolve: ImageSourceResolver, reveal: ImageReveal | null) {
	return $view(
		image_block_node,
		() => (node, view, get_pos) => new ImageBlockView(node, view, get_pos, resolve, reveal)
	);
}
