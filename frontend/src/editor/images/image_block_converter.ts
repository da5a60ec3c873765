import type { Node } from '@milkdown/prose/model';
import { isHistoryTransaction } from '@milkdown/prose/history';
import { Plugin, PluginKey, Selection, type EditorState, type Transaction } from '@milkdown/prose/state';
import { $prose } from '@milkdown/utils';
import { is_loaded_content } from '../plugins/loaded_content';
import { read_text_block } from '../plugins/text_block_reading';
import { attrs_of_image, IMAGE_BLOCK, type ImageBlockAttrs } from './image_block';

export const image_block_converter_key = new PluginKey('image-block-converter');

const WINDOW_BEFORE = 256;
const WINDOW_AFTER = 64;
const TYPED_IMAGE = /!\[([^\]]*)\]\(([^)\s]+)\)/;

function attrs_for(paragraph: Node, offset: number): (ImageBlockAttrs & { alt: string | null }) | null {
	const only = paragraph.childCount === 1 ? paragraph.firstChild : null;
	if (only?.type.name === 'image') {
		// A block holds no marks: a linked image stays inline, or its link would be lost.
		if (only.marks.length > 0) return null;
		return attrs_of_image(only.attrs.src, only.attrs.alt, only.attrs.title);
	}
	const reading = read_text_block(paragraph, 0);
	if (reading.has_other_inline || reading.text === '') return null;
	const start = Math.max(0, offset - WINDOW_BEFORE);
	const window = reading.text.slice(start, Math.min(reading.text.length, offset + WINDOW_AFTER));
	const found = TYPED_IMAGE.exec(window);
	if (found === null) return null;
	const before = reading.text.slice(0, start + found.index);
	const after = reading.text.slice(start + found.index + found[0].length);
	if (before.trim() !== '' || after.trim() !== '') return null;
	return attrs_of_image(found[2], found[1], '');
}

/** The transaction turning the paragraph at the selection into an image block, or null. */
export function convert_to_image_block(state: EditorState): Transaction | null {
	const block_type = state.schema.nodes[IMAGE_BLOCK];
	const { $from } = state.selection;
	const paragraph = $from.parent;
	if (block_type === undefined || paragraph.type.name !== 'paragraph' || $from.depth === 0) return null;
	// The paragraph first: matching its container's content reads every block before it.
	const attrs = attrs_for(paragraph, $from.parentOffset);
	if (attrs === null) return null;
	const container = $from.node($from.depth - 1);
	const index = $from.index($from.depth - 1);
	if (!container.canReplaceWith(index, index + 1, block_type)) return null;
	const from = $from.before();
	const tr = state.tr.replaceWith(from, $from.after(), block_type.create(attrs));
	const after = from + 1;
	if (after === tr.doc.content.size) tr.insert(after, state.schema.nodes.paragraph.create());
	const next = Selection.findFrom(tr.doc.resolve(after), 1);
	if (next !== null) tr.setSelection(next);
	return tr;
}

/** A paragraph that comes to hold nothing but one image, typed or inserted, becomes an image block. */
export const image_block_converter = $prose(
	() =>
		new Plugin({
			key: image_block_converter_key,
			appendTransaction: (transactions, _old_state, state) => {
				if (!transactions.some((tr) => tr.docChanged)) return null;
				// Undo brings back what it restores, and a loaded note is read as it stands.
				if (transactions.some((tr) => isHistoryTransaction(tr) || is_loaded_content(tr))) return null;
				return convert_to_image_block(state);
			}
		})
);
