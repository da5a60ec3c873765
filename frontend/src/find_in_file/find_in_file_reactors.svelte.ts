import { untrack } from 'svelte';
import type { FindInFileState } from '../core/ui_dialogs';
import type { StopReactor } from '../core/reactor';
import type { EditorService } from '../editor/editor_service';
import type { EditorStore } from '../editor/editor_store.svelte';
import type { SearchService } from '../search/search_service';
import type { SearchStore } from '../search/search_store.svelte';

export interface FindStateReactorInput {
	ui_store: { readonly find_in_file: FindInFileState };
	editor_service: Pick<EditorService, 'update_find_state'>;
}

/** Quiet time after a keystroke in the bar before the editor highlights the new query. */
export const FIND_HIGHLIGHT_DELAY_MS = 40;

/**
 * Hands the bar's query and current match to the editor, which highlights them. A new query
 * waits for 40 ms of quiet: highlighting redraws the note, which in a large one costs more than a
 * keystroke's time, while the count follows every keystroke. Steps and clearing go at once.
 */
export function find_state_reactor({ ui_store, editor_service }: FindStateReactorInput): StopReactor {
	let last: [string, number] | null = null;
	let timer: ReturnType<typeof setTimeout> | null = null;
	const cancel = () => {
		if (timer !== null) clearTimeout(timer);
		timer = null;
	};
	const send = (query: string, index: number) => {
		cancel();
		last = [query, index];
		editor_service.update_find_state(query, index);
	};
	const stop = $effect.root(() => {
		$effect(() => {
			const { open, query, selected_match_index } = ui_store.find_in_file;
			const shown = !open || query === '' ? '' : query;
			const index = shown === '' ? 0 : selected_match_index;
			untrack(() => {
				if (last !== null && last[0] === shown && last[1] === index) return cancel();
				if (shown === '' || (last !== null && last[0] === shown)) return send(shown, index);
				cancel();
				timer = setTimeout(() => send(shown, index), FIND_HIGHLIGHT_DELAY_MS);
			});
		});
	});
	return () => {
		cancel();
		stop();
	};
}

export interface InFileMatchesReactorInput {
	ui_store: { find_in_file: FindInFileState };
	editor_store: Pick<EditorStore, 'open_note'>;
	search_store: Pick<SearchStore, 'set_in_file_matches'>;
	search_service: Pick<SearchService, 'search_within_file'>;
}

/**
 * Counts the open bar's matches again whenever the note's text changes or another note opens, so
 * the count follows what the editor highlights: the current match stays where it was in the same
 * note (the last one when fewer remain) and goes back to the first in another.
 */
export function in_file_matches_reactor({
	ui_store,
	editor_store,
	search_store,
	search_service
}: InFileMatchesReactorInput): StopReactor {
	let last_path: string | null = null;
	let last_markdown: string | null = null;
	return $effect.root(() => {
		$effect(() => {
			const note = editor_store.open_note;
			const path = note?.meta.path ?? null;
			const markdown = note?.markdown ?? null;
			untrack(() => {
				if (path === last_path && markdown === last_markdown) return;
				const same_note = path === last_path;
				last_path = path;
				last_markdown = markdown;
				const state = ui_store.find_in_file;
				if (!state.open || state.query === '') return;
				const matches = search_service.search_within_file(markdown ?? '', state.query);
				search_store.set_in_file_matches(matches);
				const last_index = Math.max(matches.length - 1, 0);
				const selected_match_index = same_note ? Math.min(state.selected_match_index, last_index) : 0;
				if (selected_match_index !== state.selected_match_index) {
					ui_store.find_in_file = { ...state, selected_match_index };
				}
			});
		});
	});
}
