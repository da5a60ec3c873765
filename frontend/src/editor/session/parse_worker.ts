// A worker's script: says it runs, then reads the note's text it is sent into its syntax tree and
// answers with it.
import type { Root } from 'mdast';
import { parse_markdown_tree } from './markdown_syntax';

/** What the worker posts: `ready` once its script runs, then the tree of the text it was sent. */
export type ParseWorkerMessage = { kind: 'ready' } | { kind: 'tree'; tree: Root };

const scope = self as unknown as {
	onmessage: ((event: MessageEvent<string>) => void) | null;
	postMessage(message: ParseWorkerMessage): void;
};

scope.onmessage = (event) => {
	// A failure reaches the page as the worker's error event.
	scope.postMessage({ kind: 'tree', tree: parse_markdown_tree(event.data) });
};
scope.postMessage({ kind: 'ready' });
