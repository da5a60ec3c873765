import { error_text, has_not_found_marker } from '$shared/errors';
import { create_logger } from '$shared/logger';
import type { AppFile, ShellPort } from './shell_port';

const log = create_logger('shell_service');

export type RevealResult = { status: 'revealed' } | { status: 'not_found' } | { status: 'failed'; error: string };

/** URLs and files handed to the desktop. Never throws into its callers. */
export class ShellService {
	readonly #port: ShellPort;

	constructor(port: ShellPort) {
		this.#port = port;
	}

	async open_url(url: string): Promise<void> {
		try {
			await this.#port.open_url(url);
		} catch (error) {
			log.error('Open URL failed', { error: error_text(error), url });
		}
	}

	/** A missing item is an expected answer, so it is not logged. */
	async reveal_path(path: string): Promise<RevealResult> {
		return this.#reveal(() => this.#port.reveal_path(path), { path });
	}

	async reveal_app_file(file: AppFile): Promise<RevealResult> {
		return this.#reveal(() => this.#port.reveal_app_file(file), { file });
	}

	async #reveal(run: () => Promise<unknown>, details: Record<string, string>): Promise<RevealResult> {
		try {
			await run();
			return { status: 'revealed' };
		} catch (error) {
			if (has_not_found_marker(error)) return { status: 'not_found' };
			const text = error_text(error);
			log.error('Reveal failed', { error: text, ...details });
			return { status: 'failed', error: text };
		}
	}
}
