import type { Node } from '@milkdown/prose/model';
import { Plugin, PluginKey } from '@milkdown/prose/state';
import { Decoration, DecorationSet } from '@milkdown/prose/view';
import { $prose } from '@milkdown/utils';

export const placeholder_key = new PluginKey('placeholder');

export const PLACEHOLDER_TEXT = 'Start writing, or type / for commands';

/** The empty paragraph of an otherwise empty note (front matter aside), or null. */
function empty_paragraph(doc: Node): { pos: number; node: Node } | null {
	let pos = 0;
	let index = 0;
	if (doc.firstChild?.type.name === 'frontmatter') {
		pos = doc.firstChild.nodeSize;
		index = 1;
	}
	if (doc.childCount !== index + 1) return null;
	const node = doc.child(index);
	return node.type.name === 'paragraph' && node.content.size === 0 ? { pos, node } : null;
}

/** Shows a hint in the empty paragraph of an empty note, through `data-placeholder`. */
export const placeholder_plugin = $prose(
	() =>
		new Plugin({
			key: placeholder_key,
			props: {
				decorations: (state) => {
					const empty = empty_paragraph(state.doc);
					if (empty === null) return DecorationSet.empty;
					return DecorationSet.create(state.doc, [
						Decoration.node(empty.pos, empty.pos + empty.node.nodeSize, { 'data-placeholder': PLACEHOLDER_TEXT })
					]);
				}
			}
		})
);
