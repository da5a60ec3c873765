import { remarkCtx, schemaCtx } from '@milkdown/core';
import type { Ctx } from '@milkdown/ctx';
import type { Node } from '@milkdown/prose/model';
import { ParserState, type MarkdownNode } from '@milkdown/transformer';
import type { MarkdownTree } from '../editor_types';

/**
 * The document the editor's parser makes of `markdown`, from the syntax tree of that text read
 * elsewhere: the parser's own steps after reading it (the plugins' transforms, then the conversion).
 */
export function document_of_tree(ctx: Ctx, tree: MarkdownTree, markdown: string): Node {
	const state = new ParserState(ctx.get(schemaCtx));
	state.next(ctx.get(remarkCtx).runSync(tree, markdown) as MarkdownNode);
	return state.toDoc();
}
