import { untrack } from 'svelte';
import type { StopReactor } from '../core/reactor';
import type { SessionService } from './session_service';

export const SESSION_SAVE_DELAY_MS = 1_000;

export interface SessionPersistReactorInput {
	vault_store: { readonly vault: { readonly id: string } | null };
	session_service: Pick<SessionService, 'save_latest_session' | 'session_signature'>;
}

/**
 * Saves the session a second after the tabs or the editor last changed. A vault switch drops the
 * pending save of the old vault (the switch saves it itself); stopping saves at once.
 */
export function session_persist_reactor({ vault_store, session_service }: SessionPersistReactorInput): StopReactor {
	let vault_id: string | null = null;
	let last_saved: string | null = null;
	let timer: ReturnType<typeof setTimeout> | null = null;

	const cancel = () => {
		if (timer !== null) clearTimeout(timer);
		timer = null;
	};

	const save = async () => {
		const saving_for = vault_id;
		await session_service.save_latest_session();
		// A failed or skipped save counts as done: it is tried again on the next change.
		if (saving_for !== null && vault_store.vault?.id === saving_for) last_saved = session_service.session_signature();
	};

	const stop_effects = $effect.root(() => {
		$effect(() => {
			const id = vault_store.vault?.id ?? null;
			const signature = session_service.session_signature();
			untrack(() => {
				if (id !== vault_id) {
					cancel();
					vault_id = id;
					last_saved = null;
				}
				if (id === null || signature === last_saved) return;
				cancel();
				timer = setTimeout(() => {
					timer = null;
					if (vault_store.vault === null || session_service.session_signature() === last_saved) return;
					void save();
				}, SESSION_SAVE_DELAY_MS);
			});
		});
	});

	return () => {
		stop_effects();
		cancel();
		if (vault_store.vault !== null) void save();
	};
}
