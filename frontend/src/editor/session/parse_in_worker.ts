import type { Root } from 'mdast';
import type { MarkdownPart } from '../editor_types';
import type { ParseWorkerMessage, ParseWorkerRequest } from './parse_worker';

// A worker that has not run its script by then never will (refused by the page's policy, or its
// script failed to load without an error event): the page reads the note itself instead.
export const WORKER_START_LIMIT_MS = 10_000;

/** A worker started ahead of its text: `read` sends the text (once) and gives its tree; `cancel` ends it. */
export interface ParseWorker {
	read(markdown: string): Promise<Root>;
	cancel(): void;
}

/** Gives a note's parts in order, each once it is read; rejects as a worker's tree rejects. */
export type MarkdownParts = () => Promise<MarkdownPart>;

/**
 * Starts a worker of its own now, whose script loads while the text it is to read is still on its
 * way. Its tree rejects when no worker can start, it fails or does not start in time, and when
 * `signal` aborts or it is cancelled (the worker is ended then too).
 */
export function start_parse_worker(signal?: AbortSignal): ParseWorker {
	const { tree, send, cancel } = run_worker<Root>(signal, (message, settle) => {
		if (message.kind === 'tree') settle(message.tree);
	});
	return { read: (markdown) => (send(markdown), tree), cancel };
}

/**
 * Reads a large note's syntax tree in parts in a worker of its own, ended with the last part or
 * when `signal` aborts; a note short of a large one comes as one part. Fails as `parse_in_worker`.
 */
export function parse_parts_in_worker(markdown: string, signal?: AbortSignal): MarkdownParts {
	const parts: MarkdownPart[] = [];
	const waiting: ((part: MarkdownPart) => void)[] = [];
	const { tree, send } = run_worker<null>(signal, (message, settle) => {
		if (message.kind !== 'part') return;
		const part: MarkdownPart = { tree: message.tree, end: message.end, last: message.last };
		const take = waiting.shift();
		if (take === undefined) parts.push(part);
		else take(part);
		if (part.last) settle(null);
	});
	send({ in_parts: markdown });
	// Rejects with the worker; a worker done with its parts has given them all.
	const failed = tree.then(() => new Promise<never>(() => {}));
	failed.catch(() => {});
	return () => {
		const ready = parts.shift();
		if (ready !== undefined) return Promise.resolve(ready);
		return Promise.race([new Promise<MarkdownPart>((take) => waiting.push(take)), failed]);
	};
}

/** A worker of its own: `answer` settles its result from its messages; `send` posts the request once. */
function run_worker<T>(
	signal: AbortSignal | undefined,
	answer: (message: ParseWorkerMessage, settle: (result: T) => void) => void
): { tree: Promise<T>; send: (request: ParseWorkerRequest) => void; cancel: () => void } {
	let resolve: (tree: T) => void = () => {};
	let reject: (error: Error) => void = () => {};
	const tree = new Promise<T>((yes, no) => {
		resolve = yes;
		reject = no;
	});
	// Its failure is its reader's to see.
	tree.catch(() => {});
	const cancelled = () => new Error('the parse was cancelled');
	const none = { tree, send: () => {}, cancel: () => {} };
	if (signal?.aborted) {
		reject(cancelled());
		return none;
	}
	let worker: Worker;
	try {
		worker = new Worker(new URL('./parse_worker.ts', import.meta.url), { type: 'module' });
	} catch (failure) {
		reject(failure instanceof Error ? failure : new Error(String(failure)));
		return none;
	}
	const end = (settle: () => void) => {
		clearTimeout(start_limit);
		worker.terminate();
		signal?.removeEventListener('abort', cancel);
		settle();
	};
	const cancel = () => end(() => reject(cancelled()));
	const start_limit = setTimeout(
		() => end(() => reject(new Error('the parse worker did not start'))),
		WORKER_START_LIMIT_MS
	);
	signal?.addEventListener('abort', cancel);
	worker.onmessage = (event: MessageEvent<ParseWorkerMessage>) => {
		const message = event.data;
		if (message.kind === 'ready') clearTimeout(start_limit);
		else answer(message, (result) => end(() => resolve(result)));
	};
	worker.onerror = (event) => {
		event.preventDefault();
		end(() => reject(new Error(`the parse worker failed: ${event.message || 'no message'}`)));
	};
	worker.onmessageerror = () => end(() => reject(new Error('the parse worker answered what the page cannot read')));
	let sent = false;
	const send = (request: ParseWorkerRequest) => {
		if (sent) return;
		sent = true;
		worker.postMessage(request);
	};
	return { tree, send, cancel };
}

/**
 * Reads a note's syntax tree in a worker of its own, so that the page goes on drawing meanwhile;
 * the worker ends with its answer. Rejects when no worker can start, it fails or does not start in
 * time, and when `signal` aborts (the worker is ended then too).
 */
export function parse_in_worker(markdown: string, signal?: AbortSignal): Promise<Root> {
	return start_parse_worker(signal).read(markdown);
}
