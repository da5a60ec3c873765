import { strip_invoke_prefix } from '$shared/errors';
import { create_logger } from '$shared/logger';
import { ACTION_IDS } from '../core/action_ids';
import { SETTINGS_TAB_LABELS, search_settings_catalogue } from '../settings/settings_catalogue';
import type { FileSearchPort } from './file_search_port';
import { command_match_score, runnable_commands } from './palette_commands';
import type { SearchStore } from './search_store.svelte';
import type { CommandItem, InFileMatch, OmnibarItem, SettingItem } from './search_types';
import { search_within_file } from './within_file';

const log = create_logger('search_service');

export interface SearchServiceInput {
	file_search_port: Pick<FileSearchPort, 'search_files'>;
	search_store: SearchStore;
	/** Whether the window runs this action; a command whose action it lacks is not offered. */
	has_action: (action_id: string) => boolean;
}

/** The palette's searches: the open vault's files, the commands and the settings. */
export class SearchService {
	readonly #port: SearchServiceInput['file_search_port'];
	readonly #store: SearchStore;
	readonly #has_action: SearchServiceInput['has_action'];
	#file_search_revision = 0;

	constructor(input: SearchServiceInput) {
		this.#port = input.file_search_port;
		this.#store = input.search_store;
		this.#has_action = input.has_action;
	}

	/** Only the answer of the latest search lands; a failure shows its reason instead of hits. */
	async search_files(vault_id: string, query: string, limit: number): Promise<void> {
		const revision = ++this.#file_search_revision;
		try {
			const hits = await this.#port.search_files(vault_id, query, limit);
			if (revision === this.#file_search_revision) this.#store.set_file_results(hits);
		} catch (error) {
			if (revision !== this.#file_search_revision) return;
			log.error('Failed to search vault files', { error });
			this.#store.fail_file_search(strip_invoke_prefix(error));
		}
	}

	cancel_file_search(): void {
		this.#file_search_revision += 1;
		this.#store.clear_file_results();
	}

	search_commands(query: string): CommandItem[] {
		const q = query.trim().toLowerCase();
		const commands = runnable_commands(this.#has_action);
		if (q === '') return commands.map((command) => ({ kind: 'command', command, score: 0 }));
		return commands
			.map((command): CommandItem => ({ kind: 'command', command, score: command_match_score(command, q) }))
			.filter((item) => item.score > 0)
			.sort((a, b) => b.score - a.score);
	}

	/** Settings open in the Settings window, so none are offered without its action. */
	search_settings(query: string): SettingItem[] {
		const items: SettingItem[] = [];
		if (!this.#has_action(ACTION_IDS.settings_open)) return items;
		for (const result of search_settings_catalogue(query, [])) {
			if (result.kind !== 'entry') continue;
			const { entry, section, score } = result;
			items.push({
				kind: 'setting',
				setting: {
					id: entry.id,
					tab: entry.tab,
					label: entry.label,
					description: entry.description,
					category: `${SETTINGS_TAB_LABELS[entry.tab]} \u203a ${section.title}`
				},
				score
			});
		}
		return items;
	}

	search_omnibar(query: string): OmnibarItem[] {
		return [...this.search_commands(query), ...this.search_settings(query)];
	}

	/** The find-in-file bar's matches of the query in a note's Markdown. */
	search_within_file(markdown: string, query: string): InFileMatch[] {
		return search_within_file(markdown, query);
	}
}
