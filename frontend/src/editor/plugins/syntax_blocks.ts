/** A node of the Markdown syntax tree, as far as the block rewrites read it. */
export interface SyntaxNode {
	type: string;
	children?: SyntaxNode[];
	value?: unknown;
	url?: unknown;
	alt?: unknown;
	title?: unknown;
	position?: unknown;
}

const CONTAINERS = new Set(['root', 'blockquote', 'list', 'listItem', 'footnoteDefinition']);

/**
 * Puts `replace`'s answer in the place of each block of the tree and of the containers inside it
 * (quotes, lists, items, footnotes); null keeps the block. The first block of a list item is kept,
 * as an item must begin with a paragraph.
 */
export function replace_blocks(parent: SyntaxNode, replace: (block: SyntaxNode) => SyntaxNode | null): void {
	const children = parent.children ?? [];
	children.forEach((child, index) => {
		if (CONTAINERS.has(child.type)) {
			replace_blocks(child, replace);
			return;
		}
		if (parent.type === 'listItem' && index === 0) return;
		const replaced = replace(child);
		// The new block stands where the old one stood in the text.
		if (replaced !== null)
			children[index] = replaced.position === undefined ? { ...replaced, position: child.position } : replaced;
	});
}
