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

/** The array with items start..end replaced; in place for a few, as a new array for many. */
function replaced<T>(array: T[], start: number, end: number, items: T[]): T[] {
	if (items.length + end - start > 64) return array.slice(0, start).concat(items, array.slice(end));
	array.splice(start, end - start, ...items);
	return array;
}

/**
 * Counts per node object, cached: a document that changed shares its untouched nodes with the old
 * one, so only the changed path is counted again. The document last given to `document` also keeps
 * its top-level blocks' counts in arrays carried over from the document before it, so that a
 * keystroke in a note of many thousand blocks neither looks up every block nor sums them again.
 */
export class TextCounter {
	readonly #cache = new WeakMap<Node, NodeCounts>();
	#doc: Node | null = null;
	#children: Node[] = [];
	/** Per top-level block: its lines when it holds text blocks, else 0. */
	#lines: number[] = [];
	#words: number[] = [];
	/** Lines of the top-level blocks before block i; one entry more than there are blocks. */
	#lines_before: number[] = [0];
	#total_lines = 0;
	#total_words = 0;
	#holding = 0;

	counts(node: Node): NodeCounts {
		const cached = this.#cache.get(node);
		if (cached !== undefined) return cached;
		const counts = this.#count(node);
		this.#cache.set(node, counts);
		return counts;
	}

	/** The counts of a whole document, carried over from the document given before. */
	document(doc: Node): NodeCounts {
		if (doc !== this.#doc) this.#follow(doc);
		const holds_blocks = this.#holding > 0;
		return { holds_blocks, lines: holds_blocks ? this.#total_lines : 1, words: this.#total_words };
	}

	/** 1-based line of a position inside a text block, over the document's text blocks. */
	caret_line($pos: ResolvedPos): number {
		let line = 0;
		for (let depth = 0; depth < $pos.depth; depth += 1) {
			const parent = $pos.node(depth);
			const index = $pos.index(depth);
			if (depth === 0 && parent === this.#doc) {
				line += this.#lines_before[index];
				continue;
			}
			for (let i = 0; i < index; i += 1) {
				const sibling = this.counts(parent.child(i));
				if (sibling.holds_blocks) line += sibling.lines;
			}
		}
		const block = $pos.parent;
		if (block.inlineContent) line += count_lines(inline_text(block, $pos.parentOffset));
		return Math.max(1, line);
	}

	/** Replaces the top-level blocks that differ from the last document's: those between equal heads and tails. */
	#follow(doc: Node): void {
		const old = this.#children;
		const size = doc.childCount;
		let start = 0;
		while (start < old.length && start < size && old[start] === doc.child(start)) start += 1;
		let old_end = old.length;
		let new_end = size;
		while (old_end > start && new_end > start && old[old_end - 1] === doc.child(new_end - 1)) {
			old_end -= 1;
			new_end -= 1;
		}
		const added: Node[] = [];
		const lines: number[] = [];
		const words: number[] = [];
		for (let i = start; i < new_end; i += 1) {
			const child = doc.child(i);
			const counts = this.counts(child);
			added.push(child);
			lines.push(counts.holds_blocks ? counts.lines : 0);
			words.push(counts.words);
			if (counts.holds_blocks) this.#holding += 1;
			this.#total_lines += lines[lines.length - 1];
			this.#total_words += counts.words;
		}
		for (let i = start; i < old_end; i += 1) {
			if (this.counts(old[i]).holds_blocks) this.#holding -= 1;
			this.#total_lines -= this.#lines[i];
			this.#total_words -= this.#words[i];
		}
		this.#children = replaced(old, start, old_end, added);
		this.#lines = replaced(this.#lines, start, old_end, lines);
		this.#words = replaced(this.#words, start, old_end, words);
		const before = this.#lines_before;
		before.length = size + 1;
		for (let i = start; i < size; i += 1) before[i + 1] = before[i] + this.#lines[i];
		this.#doc = doc;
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
