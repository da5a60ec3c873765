import { error_text } from '$shared/errors';
import { create_logger } from '$shared/logger';

const log = create_logger('starred_paths_reactor');

/** The stars are written this long after their last change. */
export const STARRED_SAVE_DELAY_MS = 400;

export interface StarredPathsReactorInput {
	notes_store: { readonly starred_paths: readonly string[] };
	vault_store: { readonly vault: { readonly id: string } | null };
	vault_service: { save_starred_paths(id: string, paths: string[]): Promise<void> };
}

/**
 * Saves the open vault's starred paths to its settings 400 ms after they last changed. A vault
 * change first writes what was still waiting for the vault being left; what an open loaded is
 * written back once, since the last written text is forgotten with every vault change.
 */
export function starred_paths_reactor({ notes_store, vault_store, vault_service }: StarredPathsReactorInput) {
	let vault_id: string | null = vault_store.vault?.id ?? null;
	let last_written: string | null = null;
	let pending: string[] | null = null;
	let timer: ReturnType<typeof setTimeout> | null = null;

	const cancel = () => {
		if (timer !== null) clearTimeout(timer);
		timer = null;
	};

	const save = (id: string, paths: string[]) => {
		const text = JSON.stringify(paths);
		vault_service.save_starred_paths(id, paths).then(
			() => {
				if (vault_id === id) last_written = text;
			},
			(failure: unknown) => log.error('Save starred paths failed', { error: error_text(failure) })
		);
	};

	const flush = () => {
		cancel();
		const paths = pending;
		pending = null;
		if (vault_id === null || paths === null) return;
		save(vault_id, paths);
	};

	const stop = $effect.root(() => {
		$effect(() => {
			const id = vault_store.vault?.id ?? null;
			const paths = [...notes_store.starred_paths];
			if (id !== vault_id) {
				flush();
				vault_id = id;
				last_written = null;
			}
			if (id === null) return;
			if (JSON.stringify(paths) === last_written) {
				cancel();
				pending = null;
				return;
			}
			pending = paths;
			cancel();
			timer = setTimeout(() => {
				timer = null;
				const scheduled = pending;
				pending = null;
				if (scheduled !== null) save(id, scheduled);
			}, STARRED_SAVE_DELAY_MS);
		});
	});

	return () => {
		stop();
		flush();
	};
}
