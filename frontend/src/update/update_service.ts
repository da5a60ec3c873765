import { error_text } from '$shared/errors';
import { create_logger } from '$shared/logger';
import type { OpStore } from '../core/op_store.svelte';
import type { UpdatePort } from './update_port';
import type { CheckResult, InstallResult, UpdateProgress } from './update_types';

const log = create_logger('update_service');

const CHECK_KEY = 'update.check';
const INSTALL_KEY = 'update.install';

/** Status results over the update port; never throws into its callers. */
export class UpdateService {
	readonly #port: UpdatePort;
	readonly #op_store: OpStore;
	readonly #now_ms: () => number;

	constructor(port: UpdatePort, op_store: OpStore, now_ms: () => number) {
		this.#port = port;
		this.#op_store = op_store;
		this.#now_ms = now_ms;
	}

	async check_for_update(): Promise<CheckResult> {
		this.#op_store.start(CHECK_KEY, this.#now_ms());
		try {
			const update = await this.#port.check();
			this.#op_store.succeed(CHECK_KEY);
			return update === null ? { status: 'up_to_date' } : { status: 'available', update };
		} catch (failure) {
			const error = error_text(failure);
			log.error('Update check failed', { error });
			this.#op_store.fail(CHECK_KEY, error);
			return { status: 'failed', error };
		}
	}

	async install_update(on_progress: (progress: UpdateProgress) => void): Promise<InstallResult> {
		this.#op_store.start(INSTALL_KEY, this.#now_ms());
		try {
			await this.#port.install(on_progress);
			this.#op_store.succeed(INSTALL_KEY);
			return { status: 'installed' };
		} catch (failure) {
			const error = error_text(failure);
			log.error('Update install failed', { error });
			this.#op_store.fail(INSTALL_KEY, error);
			return { status: 'failed', error };
		}
	}

	async relaunch(): Promise<void> {
		try {
			await this.#port.relaunch();
		} catch (error) {
			log.error('Relaunch after update failed', { error });
		}
	}
}
