import type { FileSearchHit, InFileMatch, OmnibarItem } from './search_types';

/** What the palette and the find-in-file bar show; each list is replaced whole. */
export class SearchStore {
	omnibar_items = $state.raw<readonly OmnibarItem[]>([]);
	in_file_matches = $state.raw<readonly InFileMatch[]>([]);
	file_results = $state.raw<readonly FileSearchHit[]>([]);
	/** Why the latest file search failed; null while it has not. */
	file_search_error = $state<string | null>(null);

	set_omnibar_items(items: readonly OmnibarItem[]): void {
		this.omnibar_items = items;
	}

	clear_omnibar(): void {
		this.omnibar_items = [];
	}

	set_file_results(results: readonly FileSearchHit[]): void {
		this.file_results = results;
		this.file_search_error = null;
	}

	clear_file_results(): void {
		this.file_results = [];
		this.file_search_error = null;
	}

	/** The search failed: no hits, and the reason in their place. */
	fail_file_search(error: string): void {
		this.file_results = [];
		this.file_search_error = error;
	}

	set_in_file_matches(matches: readonly InFileMatch[]): void {
		this.in_file_matches = matches;
	}

	clear_in_file_matches(): void {
		this.in_file_matches = [];
	}

	/** Nothing of the previous root stays: the window opens another one. */
	reset(): void {
		this.omnibar_items = [];
		this.in_file_matches = [];
		this.file_results = [];
		this.file_search_error = null;
	}
}
