import { $remark } from '@milkdown/utils';

interface MdNode {
	type: string;
	value?: string;
	children?: MdNode[];
}

const LINE_BREAK_TAGS = new Set(['<br />', '<br>', '<br >', '<br/>']);

function is_line_break_html(node: MdNode): boolean {
	return node.type === 'html' && typeof node.value === 'string' && LINE_BREAK_TAGS.has(node.value.trim());
}

function clear_break_paragraphs(node: MdNode): void {
	for (const child of node.children ?? []) {
		const children = child.children;
		if (child.type === 'paragraph' && children?.length === 1 && is_line_break_html(children[0])) child.children = [];
		else clear_break_paragraphs(child);
	}
}

/**
 * The editor writes an empty paragraph as a lone "<br />" so that it survives; this reads such a
 * paragraph back as empty. A line break inside text is the user's own HTML and stays.
 */
export const remark_empty_line = $remark('remark-empty-line', () => () => (tree: unknown) => {
	clear_break_paragraphs(tree as MdNode);
});
