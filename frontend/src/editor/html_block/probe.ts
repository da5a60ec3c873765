import { Fragment, type Node, type ResolvedPos } from '@milkdown/prose/model';
import { create_logger } from '$shared/logger';

const log = create_logger('html_block_view');

export const PROBE_MARKER = 'fennowick-html-block-probe';

export type ProbeVerdict = 'fits' | 'unclosed' | 'not_one_block' | 'joins_neighbor';

export interface MarkdownTools {
	parse: (markdown: string) => Node;
	serialise: (doc: Node) => string;
}

function same_item(a: Node, b: Node): boolean {
	if (a.childCount !== b.childCount) return false;
	for (let index = 0; index < a.childCount; index += 1) {
		const left = a.child(index);
		const right = b.child(index);
		if (left.type.name !== right.type.name) return false;
		if (left.type.name === 'html_block' && left.attrs.value !== right.attrs.value) return false;
	}
	return true;
}

/** Whether a tight list item reads back with the same blocks after a write. */
export function item_survives_round_trip(item: Node, list: Node, tools: MarkdownTools): boolean {
	const doc = item.type.schema.topNodeType.create(null, list.copy(Fragment.from(item)));
	const read = tools.parse(tools.serialise(doc));
	let first: Node | null = null;
	read.descendants((node) => {
		if (first !== null) return false;
		if (node.type === item.type) {
			first = node;
			return false;
		}
		return true;
	});
	return first !== null && same_item(item, first);
}

/**
 * Whether a text would be read back as exactly this one HTML block at the place `$block` (the
 * position just before the block) points to.
 */
export function probe_html_block(text: string, $block: ResolvedPos, tools: MarkdownTools): ProbeVerdict {
	try {
		const doc = tools.parse(`${PROBE_MARKER}\n\n${text}\n\n${PROBE_MARKER}`);
		const last = doc.lastChild;
		if (last === null || last.type.name !== 'paragraph' || last.textContent !== PROBE_MARKER) return 'unclosed';
		const middle = doc.childCount === 3 ? doc.child(1) : null;
		if (middle === null || middle.type.name !== 'html_block' || middle.attrs.value !== text) return 'not_one_block';
		const parent = $block.parent;
		if (parent.type.name === 'list_item' && parent.attrs.spread !== true && $block.depth >= 2) {
			const index = $block.index();
			const block = parent.child(index);
			const item = parent.copy(parent.content.replaceChild(index, block.type.create({ ...block.attrs, value: text })));
			if (!item_survives_round_trip(item, $block.node($block.depth - 1), tools)) return 'joins_neighbor';
		}
		return 'fits';
	} catch (failure) {
		log.error("Failed to read an HTML block's markup", { error: failure });
		return 'not_one_block';
	}
}
