import { afterEach, describe, expect, it, vi } from 'vitest';
import type { MarkdownPart } from '../editor_types';
import { answer_parse_request, note_part_ends, read_parts } from './markdown_parts';
import { parse_markdown_tree } from './markdown_syntax';
import { parse_in_worker, parse_parts_in_worker, start_parse_worker, WORKER_START_LIMIT_MS } from './parse_in_worker';
import type { ParseWorkerMessage, ParseWorkerRequest } from './parse_worker';

const NOTE = '---\ntitle: t\n---\n\n# Heading\n\n| a |\n| - |\n| 1 |\n';

type Behaviour = 'answers' | 'answers late' | 'fails' | 'fails after a part' | 'never starts' | 'answers unreadably';

/** A worker as the page sees one: its script's messages come a task later, copied. */
class FakeWorker {
	static behaviour: Behaviour = 'answers';
	static made: FakeWorker[] = [];
	onmessage: ((event: MessageEvent<ParseWorkerMessage>) => void) | null = null;
	onerror: ((event: ErrorEvent) => void) | null = null;
	onmessageerror: (() => void) | null = null;
	terminated = false;
	readonly url: string;

	constructor(url: URL, options: WorkerOptions) {
		this.url = String(url);
		expect(options.type).toBe('module');
		FakeWorker.made.push(this);
		if (FakeWorker.behaviour !== 'never starts') this.#post({ kind: 'ready' });
	}

	postMessage(request: ParseWorkerRequest): void {
		const behaviour = FakeWorker.behaviour;
		if (behaviour === 'never starts') return;
		if (behaviour === 'fails') {
			setTimeout(() => this.onerror?.(new ErrorEvent('error', { message: 'out of memory', cancelable: true })), 0);
			return;
		}
		if (behaviour === 'answers unreadably') {
			setTimeout(() => this.onmessageerror?.(), 0);
			return;
		}
		const delay = behaviour === 'answers late' ? WORKER_START_LIMIT_MS * 2 : 0;
		const answers: ParseWorkerMessage[] = [];
		answer_parse_request(request, (message) => answers.push(message));
		if (behaviour === 'fails after a part') {
			this.#post(answers[0]);
			setTimeout(() => this.onerror?.(new ErrorEvent('error', { message: 'out of memory', cancelable: true })), 0);
			return;
		}
		for (const message of answers) this.#post(message, delay);
	}

	terminate(): void {
		this.terminated = true;
	}

	#post(message: ParseWorkerMessage, delay = 0): void {
		setTimeout(() => {
			if (!this.terminated) this.onmessage?.(new MessageEvent('message', { data: structuredClone(message) }));
		}, delay);
	}
}

afterEach(() => {
	vi.useRealTimers();
	vi.unstubAllGlobals();
	FakeWorker.made = [];
});

function use_worker(behaviour: Behaviour): void {
	vi.useFakeTimers();
	FakeWorker.behaviour = behaviour;
	vi.stubGlobal('Worker', FakeWorker);
}

describe('parse_in_worker', () => {
	it.each<Behaviour>(['answers', 'answers late'])(
		"a worker that %s gives the page's tree, and is ended",
		async (behaviour) => {
			use_worker(behaviour);
			const tree = parse_in_worker(NOTE);
			await vi.runAllTimersAsync();
			await expect(tree).resolves.toStrictEqual(parse_markdown_tree(NOTE));
			expect(FakeWorker.made).toHaveLength(1);
			expect(FakeWorker.made[0].url).toMatch(/parse_worker/);
			expect(FakeWorker.made[0].terminated).toBe(true);
		}
	);

	it.each<[Behaviour, RegExp]>([
		['fails', /the parse worker failed: out of memory/],
		['never starts', /did not start/],
		['answers unreadably', /cannot read/]
	])('a worker that %s is ended and the parse rejects', async (behaviour, reason) => {
		use_worker(behaviour);
		const tree = parse_in_worker(NOTE);
		const settled = expect(tree).rejects.toThrow(reason);
		await vi.runAllTimersAsync();
		await settled;
		expect(FakeWorker.made[0].terminated).toBe(true);
	});

	it('rejects when no worker may start', async () => {
		vi.stubGlobal(
			'Worker',
			class {
				constructor() {
					throw new DOMException('refused by the page policy', 'SecurityError');
				}
			}
		);
		await expect(parse_in_worker(NOTE)).rejects.toThrow(/refused/);
	});

	it('ends the worker on a cancel, and starts none when cancelled before', async () => {
		use_worker('answers');
		const cancel = new AbortController();
		const tree = parse_in_worker(NOTE, cancel.signal);
		cancel.abort();
		await expect(tree).rejects.toThrow(/cancelled/);
		expect(FakeWorker.made[0].terminated).toBe(true);
		await expect(parse_in_worker(NOTE, cancel.signal)).rejects.toThrow(/cancelled/);
		expect(FakeWorker.made).toHaveLength(1);
	});

	it('starts a worker ahead of its text, sends the text once, and ends an unused one on a cancel', async () => {
		use_worker('answers');
		const reader = start_parse_worker();
		expect(FakeWorker.made).toHaveLength(1);
		await vi.runAllTimersAsync();
		expect(FakeWorker.made[0].terminated).toBe(false);
		const tree = reader.read(NOTE);
		expect(reader.read('# Another')).toBe(tree);
		await vi.runAllTimersAsync();
		await expect(tree).resolves.toStrictEqual(parse_markdown_tree(NOTE));
		expect(FakeWorker.made[0].terminated).toBe(true);

		const unused = start_parse_worker();
		unused.cancel();
		expect(FakeWorker.made[1].terminated).toBe(true);
		await expect(unused.read(NOTE)).rejects.toThrow(/cancelled/);
	});

	describe('in parts', () => {
		const large = Array.from({ length: 9_000 }, (_, i) => `Paragraph ${i + 1} of a large note.`).join('\n\n');
		const expected: MarkdownPart[] = [];
		read_parts(large, note_part_ends(large), (part) => expected.push(part));

		it('gives a large note part after part as the worker reads them, and ends the worker after the last', async () => {
			expect(expected.length).toBeGreaterThan(2);
			use_worker('answers');
			const next = parse_parts_in_worker(large);
			const parts: Promise<MarkdownPart>[] = [next(), next()];
			await vi.runAllTimersAsync();
			while (parts.length < expected.length) parts.push(next());
			expect(await Promise.all(parts)).toStrictEqual(expected);
			expect(FakeWorker.made[0].terminated).toBe(true);
		});

		it.each<[string, Behaviour | 'cancelled', RegExp]>([
			['fails', 'fails after a part', /the parse worker failed: out of memory/],
			['is cancelled', 'cancelled', /cancelled/]
		])('rejects the parts still to come when the worker %s, and ends it', async (_, behaviour, reason) => {
			use_worker(behaviour === 'cancelled' ? 'answers late' : behaviour);
			const cancel = new AbortController();
			const next = parse_parts_in_worker(large, cancel.signal);
			const first = next();
			const rest = expect(next()).rejects.toThrow(reason);
			if (behaviour === 'cancelled') {
				cancel.abort();
				await expect(first).rejects.toThrow(reason);
			}
			await vi.runAllTimersAsync();
			if (behaviour !== 'cancelled') await expect(first).resolves.toStrictEqual(expected[0]);
			await rest;
			expect(FakeWorker.made[0].terminated).toBe(true);
		});
	});
});
