import type { Node, NodeType } from '@milkdown/prose/model';
import { Plugin, PluginKey, type Transaction } from '@milkdown/prose/state';
import { bulletListSchema, listItemSchema, orderedListSchema } from '@milkdown/preset-commonmark';
import { $prose } from '@milkdown/utils';
import { inline_edits } from './inline_edits';

export const list_order_key = new PluginKey('keep-list-order');

interface ListTypes {
	ordered: NodeType;
	bullet: NodeType;
	item: NodeType;
}

/** Gives an item the label of its place in its list; true when that changed it. */
function number_item(attrs: Record<string, unknown>, index: number, order = 1): boolean {
	const label = `${index + order}.`;
	if (attrs.label === label) return false;
	attrs.label = label;
	return true;
}

/**
 * One node's share of the numbering: a bullet list whose first item is an ordered one becomes an
 * ordered list with its items numbered; an item of an ordered list takes its number (its kind is
 * set only together with a new number, as the editor library's own numbering does).
 */
function number_node(types: ListTypes, tr: Transaction, node: Node, pos: number, parent: Node | null, index: number) {
	if (node.type === types.bullet) {
		const base = node.maybeChild(0);
		if (base?.type !== types.item || base.attrs.listType !== 'ordered') return;
		tr.setNodeMarkup(pos, types.ordered, { spread: true });
		node.forEach((child, offset, child_index) => {
			if (child.type !== types.item) return;
			const attrs = { ...child.attrs };
			if (number_item(attrs, child_index)) tr.setNodeMarkup(pos + 1 + offset, undefined, attrs);
		});
	} else if (node.type === types.item && parent?.type === types.ordered) {
		const attrs = { ...node.attrs };
		if (attrs.listType !== 'ordered') attrs.listType = 'ordered';
		if (number_item(attrs, index, (parent.attrs.order as number | undefined) ?? 1))
			tr.setNodeMarkup(pos, undefined, attrs);
	}
}

/** The span of `next` that differs from `previous`, or null when they are equal. */
function changed_span(previous: Node, next: Node): { from: number; to: number } | null {
	const from = previous.content.findDiffStart(next.content);
	if (from === null) return null;
	const end = previous.content.findDiffEnd(next.content);
	// Repeated content ("aa" to "aaa") lets the end scan overrun the start.
	return { from, to: Math.max(end?.b ?? next.content.size, from) };
}

/**
 * Keeps ordered lists numbered. Numbering depends only on a list and its items, so once a document
 * is numbered only the lists around what changed since are looked at, and text typed into it needs
 * no look at all: a keystroke in a long note costs the size of its list at most, not of the note.
 * The first document is numbered whole.
 */
export const keep_list_order = $prose((ctx) => {
	// The last document known to be numbered.
	let numbered: Node | null = null;
	return new Plugin({
		key: list_order_key,
		appendTransaction: (transactions, old_state, state) => {
			// Loaded content, history steps and other plugins' own changes are left as they are.
			if (transactions.some((tr) => tr.getMeta('addToHistory') === false || !tr.isGeneric)) return null;
			const doc = state.doc;
			if (doc === numbered) return null;
			// Text typed into a numbered document changes no list.
			if (old_state.doc === numbered && inline_edits(transactions) !== null) {
				numbered = doc;
				return null;
			}
			const types = {
				ordered: orderedListSchema.type(ctx),
				bullet: bulletListSchema.type(ctx),
				item: listItemSchema.type(ctx)
			};
			const tr = state.tr;
			if (numbered === null) {
				doc.descendants((node, pos, parent, index) => number_node(types, tr, node, pos, parent, index));
			} else {
				const span = changed_span(numbered, doc);
				if (span !== null) number_around(types, tr, doc, span);
			}
			numbered = tr.doc;
			return tr.docChanged ? tr.setMeta('addToHistory', false) : null;
		}
	});
});

/** Numbers every node that touches the span and every item of each list among them. */
function number_around(types: ListTypes, tr: Transaction, doc: Node, span: { from: number; to: number }): void {
	const seen = new Set<number>();
	const visit = (node: Node, pos: number, parent: Node | null, index: number) => {
		if (seen.has(pos)) return;
		seen.add(pos);
		number_node(types, tr, node, pos, parent, index);
	};
	const from = Math.max(0, span.from - 1);
	const to = Math.min(doc.content.size, span.to + 1);
	doc.nodesBetween(from, to, (node, pos, parent, index) => {
		visit(node, pos, parent, index);
		// An item's number depends on its place: every item of a list around the change is looked at.
		if (node.type === types.ordered || node.type === types.bullet) {
			node.forEach((child, offset, child_index) => visit(child, pos + 1 + offset, node, child_index));
		}
	});
}
