import { $node } from '@milkdown/utils';
import { record_source_span } from './source_spans';

/** Front matter can only stand first: the document is an optional front-matter block, then blocks. */
export const document_node = $node('doc', () => ({
	content: 'frontmatter? block+',
	parseMarkdown: {
		match: ({ type }) => type === 'root',
		runner: (state, node, type) => {
			state.openNode(type);
			// Each block remembers where it stands in the text, so that an unchanged one is written as it was read.
			for (const child of node.children ?? []) {
				const content = state.top()?.content;
				const before = content?.length ?? 0;
				state.next(child);
				if (content !== undefined) record_source_span(content.slice(before), child);
			}
		}
	},
	toMarkdown: {
		match: (node) => node.type.name === 'doc',
		runner: (state, node) => {
			state.openNode('root');
			const only_frontmatter =
				node.childCount === 2 &&
				node.child(0).type.name === 'frontmatter' &&
				node.child(1).type.name === 'paragraph' &&
				node.child(1).content.size === 0;
			// The empty paragraph exists only because the document needs a block.
			if (only_frontmatter) state.next(node.child(0));
			else state.next(node.content);
		}
	}
}));
