import { untrack } from 'svelte';
import type { OmnibarState } from '../core/ui_dialogs';
import type { StopReactor } from '../core/reactor';
import type { RecentFilesService } from '../recent_files/recent_files_service';
import { OMNIBAR_FILE_SEARCH_LIMIT, OMNIBAR_SEARCH_DELAY_MS } from '../search/palette_commands';
import type { SearchService } from '../search/search_service';

export type OmnibarSearchDecision =
	| { kind: 'cancel' }
	| { kind: 'warm'; vault_id: string }
	| { kind: 'search'; vault_id: string; query: string }
	| { kind: 'search_recent'; query: string };

export function decide_omnibar_search(omnibar: OmnibarState, vault_id: string | null): OmnibarSearchDecision {
	if (!omnibar.open) return { kind: 'cancel' };
	const blank = omnibar.query.trim() === '';
	if (omnibar.mode === 'recent') return blank ? { kind: 'cancel' } : { kind: 'search_recent', query: omnibar.query };
	if (omnibar.mode !== 'file' || vault_id === null) return { kind: 'cancel' };
	return blank ? { kind: 'warm', vault_id } : { kind: 'search', vault_id, query: omnibar.query };
}

export interface OmnibarSearchReactorInput {
	ui_store: { readonly omnibar: OmnibarState };
	vault_store: { readonly vault: { readonly id: string } | null };
	search_service: Pick<SearchService, 'search_files' | 'cancel_file_search'>;
	recent_files_service: Pick<RecentFilesService, 'search' | 'cancel_search'>;
}

/**
 * Searches while the user types: a file or recent search 40 ms after the palette's last change,
 * and the vault's index warmed at once when file mode opens without a query.
 */
export function omnibar_search_reactor({
	ui_store,
	vault_store,
	search_service,
	recent_files_service
}: OmnibarSearchReactorInput): StopReactor {
	let timer: ReturnType<typeof setTimeout> | null = null;

	const cancel_timer = () => {
		if (timer !== null) clearTimeout(timer);
		timer = null;
	};

	const later = (run: () => void) => {
		timer = setTimeout(() => {
			timer = null;
			run();
		}, OMNIBAR_SEARCH_DELAY_MS);
	};

	const act = (decision: OmnibarSearchDecision) => {
		cancel_timer();
		switch (decision.kind) {
			case 'cancel':
				search_service.cancel_file_search();
				recent_files_service.cancel_search();
				return;
			case 'warm':
				void search_service.search_files(decision.vault_id, '', OMNIBAR_FILE_SEARCH_LIMIT);
				return;
			case 'search_recent':
				later(() => void recent_files_service.search(decision.query));
				return;
			case 'search':
				later(() => void search_service.search_files(decision.vault_id, decision.query, OMNIBAR_FILE_SEARCH_LIMIT));
				return;
		}
	};

	const stop = $effect.root(() => {
		$effect(() => {
			// The palette's state is replaced whole on every change, the selection included.
			const decision = decide_omnibar_search(ui_store.omnibar, vault_store.vault?.id ?? null);
			untrack(() => act(decision));
		});
	});
	return () => {
		stop();
		cancel_timer();
	};
}
