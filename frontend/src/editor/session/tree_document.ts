import { remarkCtx, schemaCtx } from '@milkdown/core';
import type { Ctx } from '@milkdown/ctx';
import { parserMatchError } from '@milkdown/exception';
import type { Node } from '@milkdown/prose/model';
import { ParserState, type MarkdownNode } from '@milkdown/transformer';
import type { MarkdownTree } from '../editor_types';

/**
 * The document the editor's parser makes of `markdown`, from the syntax tree of that text read
 * elsewhere: the parser's own steps after reading it (the plugins' transforms, then the conversion).
 */
export function document_of_tree(ctx: Ctx, tree: MarkdownTree, markdown: string): Node {
	const schema = ctx.get(schemaCtx);
	const state = new ParserState(schema);
	// The parser finds each syntax node's type among a list of the schema's types it makes anew for
	// every node, a large part of a large note's conversion: here the list is made once, in the
	// same order, so the same type is found.
	const types = Object.values({ ...schema.nodes, ...schema.marks });
	const run = (node: MarkdownNode) => {
		const type = types.find((candidate) => candidate.spec.parseMarkdown.match(node));
		if (type === undefined) throw parserMatchError(node);
		type.spec.parseMarkdown.runner(state, node, type as never);
	};
	state.next = (nodes = []) => {
		for (const node of [nodes].flat()) run(node);
		return state;
	};
	state.next(ctx.get(remarkCtx).runSync(tree, markdown) as MarkdownNode);
	return state.toDoc();
}
