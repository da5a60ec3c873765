import { imageSchema } from '@milkdown/preset-commonmark';
import type { Node } from '@milkdown/prose/model';
import type { NodeView } from '@milkdown/prose/view';
import { $view } from '@milkdown/utils';
import { scheme_only, type ImageSourceResolver } from './image_source_url';
import { show_resolved_image } from './resolved_image';

/** The display ratio an image's alt text stands for: a non-zero number, else 1. */
export function ratio_of_alt(alt: unknown): number {
	if (typeof alt !== 'string' || alt.trim() === '') return 1;
	const value = Number(alt);
	return Number.isFinite(value) && value !== 0 ? value : 1;
}

/** An image inside running text: its file loaded through the window's asset addresses. */
class InlineImageView implements NodeView {
	readonly dom: HTMLImageElement;
	#node: Node;
	#current = 0;

	constructor(node: Node, resolve: ImageSourceResolver) {
		this.#node = node;
		const img = document.createElement('img');
		this.dom = img;
		const { src, alt, title } = node.attrs as { src: string; alt: string; title: string };
		img.alt = alt ?? '';
		if (title) img.title = title;
		img.style.setProperty('--image-ratio', String(ratio_of_alt(alt)));
		img.addEventListener('load', () => img.style.setProperty('--image-natural-width', `${img.naturalWidth}px`));
		if (!src) return;
		const scheme = scheme_only(src);
		if (scheme !== null) img.dataset.schemeOnly = scheme;
		const ticket = ++this.#current;
		show_resolved_image(img, src, resolve, () => ticket === this.#current);
	}

	update(node: Node): boolean {
		if (!node.sameMarkup(this.#node)) return false;
		this.#node = node;
		return true;
	}

	destroy(): void {
		this.#current += 1;
	}
}

export function inline_image_view(resolve: ImageSourceResolver) {
	return $view(imageSchema.node, () => (node) => new InlineImageView(node, resolve));
}
