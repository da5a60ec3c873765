import { imageSchema } from '@milkdown/preset-commonmark';
import type { Node } from '@milkdown/prose/model';
import type { NodeView } from '@milkdown/prose/view';
import { $view } from '@milkdown/utils';
import { scheme_only, type ImageSourceResolver } from './image_source_url';
import { show_resolved_image } from './resolved_image';

const NUMBER = /^\s*(\d+(?:\.\d*)?|\.\d+)\s*$/;
const DESCRIPTION_AND_RATIO = /^([\s\S]*\S)\s*\|\s*(\d+(?:\.\d*)?|\.\d+)\s*$/;

export interface ReadAlt {
	/** What the alt text says of the picture; empty when it is only a ratio. */
	description: string;
	/** The display ratio it holds, or null. */
	ratio: number | null;
}

/**
 * An image's alt text as a description and a display ratio: an alt that is a number is a ratio, a
 * description may carry one after a bar ("Diagram|1.50"), any other text is a description alone.
 */
export function read_alt(alt: unknown): ReadAlt {
	if (typeof alt !== 'string') return { description: '', ratio: null };
	const number = NUMBER.exec(alt);
	if (number !== null) return { description: '', ratio: Number(number[1]) > 0 ? Number(number[1]) : null };
	const both = DESCRIPTION_AND_RATIO.exec(alt);
	if (both !== null && Number(both[2]) > 0) return { description: both[1], ratio: Number(both[2]) };
	return { description: alt, ratio: null };
}

/** The display ratio an image's alt text stands for: a number above 0, else 1. */
export function ratio_of_alt(alt: unknown): number {
	return read_alt(alt).ratio ?? 1;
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
		img.alt = read_alt(alt).description;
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
