import { $remark } from '@milkdown/utils';
import { replace_blocks, type SyntaxNode } from '../plugins/syntax_blocks';

/** The syntax-tree type that carries a raw HTML block to the editor's node. */
export const HTML_BLOCK_TYPE = 'htmlBlock';

/** Whether the HTML holds nothing but comments (and white space). */
export function is_comment_only(html: string): boolean {
	let rest = html;
	for (;;) {
		const start = rest.indexOf('<!--');
		if (start < 0) break;
		const end = rest.indexOf('-->', start + 4);
		if (end < 0) return false;
		rest = rest.slice(0, start) + rest.slice(end + 3);
	}
	return rest.trim() === '';
}

/** The HTML of a block-level HTML node, or of a paragraph holding only one; else null. */
export function block_html(node: SyntaxNode): string | null {
	const html =
		node.type === 'html'
			? node
			: node.type === 'paragraph' && node.children?.length === 1 && node.children[0].type === 'html'
				? node.children[0]
				: null;
	return html === null || typeof html.value !== 'string' ? null : html.value;
}

/** Raw HTML standing as a block of its own becomes an HTML block; comments stay comments. */
export const remark_html_block = $remark('remark-html-block', () => () => (tree: unknown) => {
	replace_blocks(tree as SyntaxNode, (block) => {
		const html = block_html(block);
		return html === null || is_comment_only(html) ? null : { type: HTML_BLOCK_TYPE, value: html };
	});
});
