import { Fragment, Slice, type Node } from '@milkdown/prose/model';
import { $node, $remark } from '@milkdown/utils';
import { replace_blocks, type SyntaxNode } from '../plugins/syntax_blocks';
import { ratio_of_alt, read_alt } from './inline_image_view';

export const IMAGE_BLOCK = 'image-block';

export interface ImageBlockAttrs {
	src: string;
	caption: string;
	ratio: number;
}

/** The block's attributes as shown and written: a ratio that is not a number above 0 is 1, other texts are empty. */
export function image_block_attrs(node: Node | { attrs: Record<string, unknown> }): ImageBlockAttrs {
	const { src, caption, ratio } = node.attrs;
	return {
		src: typeof src === 'string' ? src : '',
		caption: typeof caption === 'string' ? caption : '',
		ratio: typeof ratio === 'number' && Number.isFinite(ratio) && ratio > 0 ? ratio : 1
	};
}

/** A block's attributes from a lone image's source, alt text (its display ratio) and title (its caption). */
export function attrs_of_image(src: unknown, alt: unknown, title: unknown): ImageBlockAttrs & { alt: string | null } {
	return {
		src: typeof src === 'string' ? src : '',
		caption: typeof title === 'string' ? title : '',
		ratio: ratio_of_alt(alt),
		alt: typeof alt === 'string' ? alt : null
	};
}

/**
 * The alt text a block is written with: the alt text it was read with while that still reads as
 * the ratio shown; after a resize the ratio with two decimals, after the description when there is
 * one ("Diagram|1.50"), so that a description is never lost to a save.
 */
export function written_alt(node: Node): string {
	const { ratio } = image_block_attrs(node);
	const read = node.attrs.alt;
	if (typeof read === 'string' && ratio_of_alt(read) === ratio) return read;
	const { description } = read_alt(read);
	return description === '' ? ratio.toFixed(2) : `${description}|${ratio.toFixed(2)}`;
}

/** What a block's picture says to a reader: the description of its alt text, else its caption. */
export function shown_alt(node: Node): string {
	const { description } = read_alt(node.attrs.alt);
	return description !== '' ? description : image_block_attrs(node).caption;
}

/** A paragraph holding nothing but one image becomes an image block. */
export const remark_image_block = $remark('remark-image-block', () => () => (tree: unknown) => {
	replace_blocks(tree as SyntaxNode, (block) => {
		const image = block.type === 'paragraph' && block.children?.length === 1 ? block.children[0] : null;
		if (image?.type !== 'image') return null;
		return { type: IMAGE_BLOCK, url: image.url, alt: image.alt, title: image.title };
	});
});

export const image_block_node = $node(IMAGE_BLOCK, () => ({
	group: 'block',
	inline: false,
	atom: true,
	selectable: true,
	draggable: true,
	isolating: true,
	marks: '',
	attrs: {
		src: { default: '' },
		caption: { default: '' },
		ratio: { default: 1 },
		// The alt text of the image the block was read from; null for a block made in the editor.
		alt: { default: null }
	},
	parseDOM: [
		{
			tag: `img[data-type="${IMAGE_BLOCK}"]`,
			getAttrs: (dom) => {
				const element = dom as HTMLElement;
				const ratio = element.getAttribute('ratio');
				return {
					src: element.getAttribute('src') ?? '',
					caption: element.getAttribute('caption') ?? '',
					ratio: ratio === null ? 1 : Number(ratio)
				};
			}
		}
	],
	toDOM: (node) => {
		const { src, caption, ratio } = image_block_attrs(node);
		return ['img', { 'data-type': IMAGE_BLOCK, src, caption, ratio: String(ratio) }];
	},
	parseMarkdown: {
		match: ({ type }) => type === IMAGE_BLOCK,
		runner: (state, node, type) => {
			state.addNode(type, attrs_of_image(node.url, node.alt, node.title));
		}
	},
	toMarkdown: {
		match: (node) => node.type.name === IMAGE_BLOCK,
		runner: (state, node) => {
			const { src, caption } = image_block_attrs(node);
			state.openNode('paragraph');
			state.addNode('image', undefined, undefined, {
				url: src,
				alt: written_alt(node),
				title: caption === '' ? null : caption
			});
			state.closeNode();
		}
	}
}));

/**
 * What inserting parsed Markdown puts at the cursor. A lone image goes in as an inline image, so
 * that it joins the text around the cursor; standing alone in its paragraph it becomes a block.
 */
export function slice_to_insert(doc: Node): Slice {
	const only = doc.childCount === 1 ? doc.firstChild : null;
	const image = doc.type.schema.nodes.image;
	if (only?.type.name !== IMAGE_BLOCK || image === undefined) return Slice.maxOpen(doc.content);
	const { src, caption } = image_block_attrs(only);
	const alt = typeof only.attrs.alt === 'string' ? only.attrs.alt : written_alt(only);
	return new Slice(Fragment.from(image.create({ src, alt, title: caption })), 0, 0);
}
