import { afterEach, beforeEach, describe, expect, it, vi, type MockInstance } from 'vitest';
import { OpStore } from '../core/op_store.svelte';
import type { ClipboardPort } from './clipboard_port';
import { ClipboardService, type OpenNoteSource } from './clipboard_service';

interface Deferred {
	resolve: () => void;
	reject: (error: unknown) => void;
}

/** Records what reaches the clipboard; each write settles when the test says so, or at once. */
class FakeClipboardPort implements ClipboardPort {
	written: string[] = [];
	failure: unknown = null;
	held: Deferred[] | null = null;

	write_text(text: string): Promise<void> {
		if (this.held !== null) {
			return new Promise((resolve, reject) => {
				this.held!.push({
					resolve: () => {
						this.written.push(text);
						resolve();
					},
					reject
				});
			});
		}
		if (this.failure !== null) return Promise.reject(this.failure);
		this.written.push(text);
		return Promise.resolve();
	}
}

function settle_logs(): Promise<void> {
	return new Promise((resolve) => setTimeout(resolve, 0));
}

describe('ClipboardService', () => {
	let port: FakeClipboardPort;
	let op: OpStore;
	let editor: { open_note: { markdown: string } | null };
	let service: ClipboardService;
	let console_error: MockInstance;
	const now_ms = () => 1_700_000_000_000;

	beforeEach(() => {
		port = new FakeClipboardPort();
		op = new OpStore();
		editor = { open_note: { markdown: '# Title\n\nBody\n' } };
		service = new ClipboardService(port, editor, op, now_ms);
		console_error = vi.spyOn(console, 'error').mockImplementation(() => {});
	});
	afterEach(() => {
		vi.restoreAllMocks();
	});

	const error_lines = () => console_error.mock.calls.map((call) => String(call[0]));

	describe('copy_open_note_markdown', () => {
		it.each<[string, unknown, object, string[]]>([
			['success', null, { status: 'success', error: null, message: null, started_at: null, sequence: 0 }, []],
			[
				'refused write',
				new Error('Write permission denied.'),
				{ status: 'error', error: 'Write permission denied.', message: null },
				['[clipboard_service] Copy markdown failed Write permission denied.']
			],
			[
				'refused with a bare text',
				'denied',
				{ status: 'error', error: 'denied' },
				['[clipboard_service] Copy markdown failed denied']
			]
		])('%s', async (_, failure, status, lines) => {
			port.failure = failure;
			await expect(service.copy_open_note_markdown()).resolves.toBeUndefined();
			expect(op.get('clipboard.write')).toMatchObject(status);
			expect(port.written).toEqual(failure === null ? ['# Title\n\nBody\n'] : []);
			await settle_logs();
			expect(error_lines()).toEqual(lines);
		});

		it('is pending from the start of the write, stamped with the clock', async () => {
			port.held = [];
			const copying = service.copy_open_note_markdown();
			expect(op.get('clipboard.write')).toMatchObject({ status: 'pending', started_at: now_ms() });
			port.held[0].resolve();
			await copying;
			expect(op.get('clipboard.write').status).toBe('success');
		});

		it.each<[string, OpenNoteSource['open_note']]>([
			['no open note', null],
			['an empty document', { markdown: '' }]
		])('does nothing at all for %s', async (_, open_note) => {
			op.fail('clipboard.write', 'earlier failure');
			editor.open_note = open_note;
			await service.copy_open_note_markdown();
			expect(port.written).toEqual([]);
			expect(op.get('clipboard.write')).toMatchObject({ status: 'error', error: 'earlier failure' });
		});

		it('reads the open note at the time of the copy', async () => {
			await service.copy_open_note_markdown();
			editor.open_note = { markdown: 'second' };
			await service.copy_open_note_markdown();
			expect(port.written).toEqual(['# Title\n\nBody\n', 'second']);
		});

		it('ends overlapping copies with the outcome of the one that settles last', async () => {
			port.held = [];
			const first = service.copy_open_note_markdown();
			const second = service.copy_open_note_markdown();
			const [first_write, second_write] = port.held;
			second_write.resolve();
			await second;
			first_write.reject(new Error('late refusal'));
			await first;
			expect(op.get('clipboard.write')).toMatchObject({ status: 'error', error: 'late refusal' });
		});
	});

	describe('copy_text', () => {
		it('writes the text and leaves the operation alone', async () => {
			await service.copy_text('/vault/notes/a.md');
			expect(port.written).toEqual(['/vault/notes/a.md']);
			expect(op.get('clipboard.write').status).toBe('idle');
		});

		it('logs a refused write once and rejects with the same error', async () => {
			const refusal = new Error('not allowed');
			port.failure = refusal;
			await expect(service.copy_text('x')).rejects.toBe(refusal);
			expect(op.get('clipboard.write').status).toBe('idle');
			await settle_logs();
			expect(error_lines()).toEqual(['[clipboard_service] Copy text failed not allowed']);
		});

		it('works in a window whose open note is always null', async () => {
			const settings_window = new ClipboardService(port, { open_note: null }, op, now_ms);
			await settings_window.copy_open_note_markdown();
			await settings_window.copy_text('#112233');
			expect(port.written).toEqual(['#112233']);
			expect(op.get('clipboard.write').status).toBe('idle');
		});
	});
});
