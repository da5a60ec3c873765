import type { Root } from 'mdast';
import remarkFrontmatter from 'remark-frontmatter';
import remarkGfm from 'remark-gfm';
import remarkParse from 'remark-parse';
import { unified } from 'unified';
import { FRONT_MATTER_FENCES } from '../frontmatter/syntax';
// Parsing a long note stays linear.
import './tail_edit_map';

// The syntax the editor reads, in the order its plugins add it: front matter, then GFM. Only the
// parse: the editor's own transforms run on the tree afterwards. Nothing here touches the page, so
// a worker can run it.
export const markdown_syntax = unified()
	.use(remarkParse)
	.use(remarkFrontmatter, FRONT_MATTER_FENCES)
	.use(remarkGfm)
	.freeze();

/** The syntax tree of a note, as the editor's own parse step reads it. */
export function parse_markdown_tree(markdown: string): Root {
	return markdown_syntax.parse(markdown);
}
