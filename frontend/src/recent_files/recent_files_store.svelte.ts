import type { RecentFileEntry, RecentFileMatch } from './recent_files_types';

/** The window's copy of the recent-files list, newest first, and the matches of its two searches. */
export class RecentFilesStore {
	entries = $state.raw<readonly RecentFileEntry[]>([]);
	/** The palette's recent search. */
	search_results = $state.raw<readonly RecentFileMatch[]>([]);
	/** The launcher's filter box. */
	filter_results = $state.raw<readonly RecentFileMatch[]>([]);

	set_entries(entries: readonly RecentFileEntry[]): void {
		this.entries = entries;
	}

	set_search_results(results: readonly RecentFileMatch[]): void {
		this.search_results = results;
	}

	clear_search_results(): void {
		this.search_results = [];
	}

	set_filter_results(results: readonly RecentFileMatch[]): void {
		this.filter_results = results;
	}

	clear_filter_results(): void {
		this.filter_results = [];
	}
}
