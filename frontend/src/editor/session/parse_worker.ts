// A worker's script: says it runs, then answers the text it is sent with its syntax tree, whole or
// a part at a time.
import { answer_parse_request, type ParseWorkerMessage, type ParseWorkerRequest } from './markdown_parts';

export type { ParseWorkerMessage, ParseWorkerRequest };

const scope = self as unknown as {
	onmessage: ((event: MessageEvent<ParseWorkerRequest>) => void) | null;
	postMessage(message: ParseWorkerMessage): void;
};

// A failure reaches the page as the worker's error event.
scope.onmessage = (event) => answer_parse_request(event.data, (message) => scope.postMessage(message));
scope.postMessage({ kind: 'ready' });
