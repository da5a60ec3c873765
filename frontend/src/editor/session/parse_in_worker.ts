import type { Root } from 'mdast';
import type { ParseWorkerMessage } from './parse_worker';

// A worker that has not run its script by then never will (refused by the page's policy, or its
// script failed to load without an error event): the page reads the note itself instead.
export const WORKER_START_LIMIT_MS = 10_000;

/** A worker started ahead of its text: `read` sends the text (once) and gives its tree; `cancel` ends it. */
export interface ParseWorker {
	read(markdown: string): Promise<Root>;
	cancel(): void;
}

/**
 * Starts a worker of its own now, whose script loads while the text it is to read is still on its
 * way. Its tree rejects when no worker can start, it fails or does not start in time, and when
 * `signal` aborts or it is cancelled (the worker is ended then too).
 */
export function start_parse_worker(signal?: AbortSignal): ParseWorker {
	let resolve: (tree: Root) => void = () => {};
	let reject: (error: Error) => void = () => {};
	const tree = new Promise<Root>((yes, no) => {
		resolve = yes;
		reject = no;
	});
	// Its failure is its reader's to see.
	tree.catch(() => {});
	const cancelled = () => new Error('the parse was cancelled');
	if (signal?.aborted) {
		reject(cancelled());
		return { read: () => tree, cancel: () => {} };
	}
	let worker: Worker;
	try {
		worker = new Worker(new URL('./parse_worker.ts', import.meta.url), { type: 'module' });
	} catch (failure) {
		reject(failure instanceof Error ? failure : new Error(String(failure)));
		return { read: () => tree, cancel: () => {} };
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
		else end(() => resolve(message.tree));
	};
	worker.onerror = (event) => {
		event.preventDefault();
		end(() => reject(new Error(`the parse worker failed: ${event.message || 'no message'}`)));
	};
	worker.onmessageerror = () => end(() => reject(new Error('the parse worker answered what the page cannot read')));
	let sent = false;
	return {
		read: (markdown) => {
			if (!sent) {
				sent = true;
				worker.postMessage(markdown);
			}
			return tree;
		},
		cancel
	};
}

/**
 * Reads a note's syntax tree in a worker of its own, so that the page goes on drawing meanwhile;
 * the worker ends with its answer. Rejects when no worker can start, it fails or does not start in
 * time, and when `signal` aborts (the worker is ended then too).
 */
export function parse_in_worker(markdown: string, signal?: AbortSignal): Promise<Root> {
	return start_parse_worker(signal).read(markdown);
}
