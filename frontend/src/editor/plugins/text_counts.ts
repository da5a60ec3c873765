import type { Node, ResolvedPos } from '@milkdown/prose/model';

export interface NodeCounts {
	/** Whether the node is, or contains, a block with text lines. */
	holds_blocks: boolean;
	lines: number;
	words: number;
}

const NO_BREAK_SPACE = 160;

export function count_lines(text: string): number {
	let lines = 1;
	for (let at = text.indexOf('\n'); at >= 0; at = text.indexOf('\n', at + 1)) lines += 1;
	return lines;
}

/** Maximal runs of characters above the space that are not the no-break space. */
export function count_words(text: string): number {
	let words = 0;
	let in_word = false;
	for (let i = 0; i < text.length; i += 1) {
		const code = text.charCodeAt(i);
		const word_char = code > 32 && code !== NO_BREAK_SPACE;
		if (word_char && !in_word) words += 1;
		in_word = word_char;
	}
	return words;
}

function inline_text(node: Node, to = node.content.size): string {
	return node.textBetween(0, to, '\n');
}

function leaf_text(node: Node): string {
	if (node.isText) return node.text ?? '';
	const declared = node.type.spec.leafText;
	return declared === undefined ? '' : declared(node);
}

/**
 * Counts per node object, cached: a document that changed shares its untouched nodes with the old
 * one, so only the changed path is counted again.
 */
export class TextCounter {
	readonly #cache = new WeakMap<Node, NodeCounts>();

	counts(node: Node): NodeCounts {
		const cached = this.#cache.get(node);
		if (cached !== undefined) return cached;
		const counts = this.#count(node);
		this.#cache.set(node, counts);
		return counts;
	}

	/** 1-based line of a position inside a text block, over the document's text blocks. */
	caret_line($pos: ResolvedPos): number {
		let line = 0;
		for (let depth = 0; depth < $pos.depth; depth += 1) {
			const parent = $pos.node(depth);
			const index = $pos.index(depth);
			for (let i = 0; i < index; i += 1) {
				const sibling = this.counts(parent.child(i));
				if (sibling.holds_blocks) line += sibling.lines;
			}
		}
		const block = $pos.parent;
		if (block.inlineContent) line += count_lines(inline_text(block, $pos.parentOffset));
		return Math.max(1, line);
	}

	#count(node: Node): NodeCounts {
		if (node.isLeaf) {
			const text = leaf_text(node);
			return { holds_blocks: node.isBlock && text !== '', lines: count_lines(text), words: count_words(text) };
		}
		if (node.inlineContent) {
			const text = inline_text(node);
			return { holds_blocks: node.isBlock, lines: count_lines(text), words: count_words(text) };
		}
		let holds_blocks = false;
		let lines = 0;
		let words = 0;
		node.forEach((child) => {
			const counts = this.counts(child);
			if (counts.holds_blocks) {
				holds_blocks = true;
				lines += counts.lines;
			}
			words += counts.words;
		});
		return { holds_blocks, lines: holds_blocks ? lines : 1, words };
	}
}
