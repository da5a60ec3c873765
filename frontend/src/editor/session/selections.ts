import type { Node } from '@milkdown/prose/model';
import { Selection, TextSelection } from '@milkdown/prose/state';

function clamp(value: number, size: number): number {
	return Math.max(0, Math.min(size, Math.trunc(value)));
}

/** A selection from anchor to head, both kept inside the document; near the head where either is outside text. */
export function selection_in(doc: Node, anchor: number, head: number): Selection {
	const size = doc.content.size;
	const $anchor = doc.resolve(clamp(anchor, size));
	const $head = doc.resolve(clamp(head, size));
	if ($anchor.parent.inlineContent && $head.parent.inlineContent) return new TextSelection($anchor, $head);
	return Selection.near($head);
}
