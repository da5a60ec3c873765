import type { Node } from '@milkdown/prose/model';

/** Where a top-level block stands in the text it was read from: offsets of its first and past its last character. */
export interface SourceSpan {
	readonly start: number;
	readonly end: number;
}

interface Point {
	offset?: number;
}

interface SyntaxNode {
	position?: { start?: Point; end?: Point };
	children?: SyntaxNode[];
}

// Filled while a text is parsed, read once the document is built: a node read from a text has
// one span, a node made in the editor none.
const spans = new WeakMap<Node, SourceSpan>();

function first_offset(node: SyntaxNode): number | null {
	const own = node.position?.start?.offset;
	if (typeof own === 'number') return own;
	for (const child of node.children ?? []) {
		const offset = first_offset(child);
		if (offset !== null) return offset;
	}
	return null;
}

function last_offset(node: SyntaxNode): number | null {
	const own = node.position?.end?.offset;
	if (typeof own === 'number') return own;
	const children = node.children ?? [];
	for (let i = children.length - 1; i >= 0; i -= 1) {
		const offset = last_offset(children[i]);
		if (offset !== null) return offset;
	}
	return null;
}

/**
 * Records the range of the syntax node that made these top-level blocks. Blocks made of one syntax
 * node share one span object: they stand or change together.
 */
export function record_source_span(blocks: readonly Node[], node: SyntaxNode): void {
	if (blocks.length === 0) return;
	const start = first_offset(node);
	const end = last_offset(node);
	if (start === null || end === null || end < start) return;
	const span: SourceSpan = { start, end };
	for (const block of blocks) spans.set(block, span);
}

/** The spans of a freshly parsed document's blocks, or null when one of them was not read from the text. */
export function source_spans_of(doc: Node): SourceSpan[] | null {
	const found: SourceSpan[] = [];
	let complete = true;
	doc.forEach((block) => {
		const span = spans.get(block);
		if (span === undefined) complete = false;
		else found.push(span);
	});
	return complete ? found : null;
}
