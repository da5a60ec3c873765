import type { OpStore } from '../core/op_store.svelte';
import { create_logger } from '$shared/logger';
import { error_text } from '$shared/errors';
import type { ClipboardPort } from './clipboard_port';

export const CLIPBOARD_WRITE_OP = 'clipboard.write';

/**
 * What the service needs of the editor store: the open note, if any. The Settings window passes a
 * record whose open note is always null.
 */
export interface OpenNoteSource {
	readonly open_note: { readonly markdown: string } | null;
}

const log = create_logger('clipboard_service');

export class ClipboardService {
	readonly #port: ClipboardPort;
	readonly #editor_store: OpenNoteSource;
	readonly #op_store: OpStore;
	readonly #now_ms: () => number;

	constructor(port: ClipboardPort, editor_store: OpenNoteSource, op_store: OpStore, now_ms: () => number) {
		this.#port = port;
		this.#editor_store = editor_store;
		this.#op_store = op_store;
		this.#now_ms = now_ms;
	}

	/** Rejects with the port's error: each caller shows its own message for a refused write. */
	async copy_text(text: string): Promise<void> {
		try {
			await this.#port.write_text(text);
		} catch (error) {
			log.from_error('Copy text failed', error);
			throw error;
		}
	}

	/** Never rejects; the outcome is the status of "clipboard.write", which the toast reactor shows. */
	async copy_open_note_markdown(): Promise<void> {
		const markdown = this.#editor_store.open_note?.markdown;
		if (!markdown) return;
		const op = this.#op_store;
		op.start(CLIPBOARD_WRITE_OP, this.#now_ms());
		try {
			await this.#port.write_text(markdown);
			op.succeed(CLIPBOARD_WRITE_OP);
		} catch (error) {
			log.from_error('Copy markdown failed', error);
			op.fail(CLIPBOARD_WRITE_OP, error_text(error));
		}
	}
}
