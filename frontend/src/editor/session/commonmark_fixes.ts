import { codeBlockSchema, imageSchema, paragraphSchema } from '@milkdown/preset-commonmark';
import type { MilkdownPlugin } from '@milkdown/ctx';
import { link_with_reference, remark_reference_links } from './reference_links';

// Corrections to the CommonMark preset where it would change a note's meaning on a save.

/** An image without a title is read with an empty title; the preset would drop the image. */
export const image_with_optional_title = imageSchema.extendSchema((previous) => (ctx) => {
	const base = previous(ctx);
	return {
		...base,
		parseMarkdown: {
			match: base.parseMarkdown.match,
			runner: (state, node, type) => {
				state.addNode(type, {
					src: typeof node.url === 'string' ? node.url : '',
					alt: typeof node.alt === 'string' ? node.alt : '',
					title: typeof node.title === 'string' ? node.title : ''
				});
			}
		}
	};
});

/**
 * An empty paragraph is written as nothing in a table cell and at the start of a list item (where
 * the editor adds one because an item must begin with a paragraph, as before a code block); elsewhere
 * it keeps the preset's "<br />", so that an empty line the user made survives.
 */
export const paragraph_empty_where_implied = paragraphSchema.extendSchema((previous) => (ctx) => {
	const base = previous(ctx);
	return {
		...base,
		toMarkdown: {
			match: base.toMarkdown.match,
			runner: (state, node) => {
				if (node.content.size === 0) {
					const parent = state.top();
					if (parent?.type === 'tableCell') return;
					if (parent?.type === 'listItem' && (parent.children?.length ?? 0) === 0) return;
				}
				base.toMarkdown.runner(state, node);
			}
		}
	};
});

/** A fence's info string after the language ("js title=app.js") is kept; the preset keeps the language only. */
export const code_block_with_meta = codeBlockSchema.extendSchema((previous) => (ctx) => {
	const base = previous(ctx);
	return {
		...base,
		attrs: { ...base.attrs, meta: { default: '', validate: 'string' } },
		parseMarkdown: {
			match: base.parseMarkdown.match,
			runner: (state, node, type) => {
				state.openNode(type, {
					language: typeof node.lang === 'string' ? node.lang : '',
					meta: typeof node.meta === 'string' ? node.meta : ''
				});
				if (typeof node.value === 'string' && node.value !== '') state.addText(node.value);
				state.closeNode();
			}
		},
		toMarkdown: {
			match: base.toMarkdown.match,
			runner: (state, node) => {
				const language = String(node.attrs.language ?? '');
				const meta = String(node.attrs.meta ?? '');
				state.addNode('code', undefined, node.content.firstChild?.text ?? '', {
					lang: language,
					// An info string cannot hold a meta part without a language before it.
					meta: language !== '' && meta !== '' ? meta : null
				});
			}
		}
	};
});

export const commonmark_fixes: MilkdownPlugin[] = [
	remark_reference_links,
	link_with_reference,
	image_with_optional_title,
	paragraph_empty_where_implied,
	code_block_with_meta
].flat();

interface TextNode {
	value: string;
}

interface SafeState {
	safe(value: string, config: Record<string, unknown>): string;
}

// "[[target]]" escaped by the serializer; written back as it was.
const ESCAPED_WIKI_LINK = /\\\[\\\[([^\]\n]+?)\]\](?![(\[:])/g;

/**
 * Text is always escaped where Markdown would read it as syntax ("<T>" stays text); the framework's
 * own handler skips the escaping for text that ends in blanks. A wiki link that stayed text (in a
 * large note, or beside an image) keeps its double brackets.
 */
export function escaped_text(
	node: TextNode,
	_parent: unknown,
	state: SafeState,
	info: Record<string, unknown>
): string {
	return state.safe(node.value, { ...info, encode: [] }).replace(ESCAPED_WIKI_LINK, '[[$1]]');
}
