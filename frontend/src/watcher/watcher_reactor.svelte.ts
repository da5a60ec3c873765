import { create_logger } from '$shared/logger';
import { ACTION_IDS } from '../core/action_ids';
import type { StopReactor } from '../core/reactor';
import type { OpenDocuments } from '../notes/open_documents';
import type { NotesStore } from '../notes/notes_store.svelte';
import type { FolderLoadState } from '../file_tree/file_tree_model';
import { decide_fs_event, event_path, type WatcherDecision } from './watcher_decision';
import type { WatcherService } from './watcher_service';
import type { VaultFsEvent } from './watcher_types';

const log = create_logger('watcher_reactor');

/** A burst of changes gives one refresh, this long after the last of them. */
export const TREE_REFRESH_DELAY_MS = 300;

export interface WatcherReactorInput {
	vault_store: { readonly vault: { readonly id: string } | null };
	notes_store: Pick<NotesStore, 'notes' | 'folders'>;
	ui_store: { readonly filetree: { readonly load_states: ReadonlyMap<string, FolderLoadState> } };
	documents: OpenDocuments;
	watcher_service: Pick<WatcherService, 'start' | 'stop' | 'subscribe' | 'is_suppressed'>;
	action_registry: { execute(id: string, ...args: unknown[]): Promise<void> };
}

/**
 * Keeps the watcher on the open vault and turns each report into the window's reaction: the
 * tree follows additions, removals and outside renames, the open note and the tabs follow
 * changes of their files, and the window's own changes are ignored.
 */
export function watcher_reactor(input: WatcherReactorInput): StopReactor {
	const { vault_store, notes_store, ui_store, documents, watcher_service, action_registry } = input;
	let pending_refresh: ReturnType<typeof setTimeout> | null = null;

	const cancel_refresh = () => {
		if (pending_refresh !== null) clearTimeout(pending_refresh);
		pending_refresh = null;
	};
	const schedule_refresh = () => {
		cancel_refresh();
		pending_refresh = setTimeout(() => {
			pending_refresh = null;
			action_registry.execute(ACTION_IDS.folder_refresh_tree).catch((error: unknown) => {
				log.error('Refreshing the file tree failed', { error });
			});
		}, TREE_REFRESH_DELAY_MS);
	};

	const carry_out = ({ action, path }: WatcherDecision) => {
		switch (action) {
			case 'reload':
				return documents.reload_open_note(path);
			case 'mark_conflict':
				return documents.mark_conflict(path);
			case 'invalidate_tab_cache':
				return documents.invalidate_tab_cache(path);
			case 'refresh_tree':
				return schedule_refresh();
			case 'clear_and_refresh':
				documents.clear_open_note();
				documents.remove_tab(path);
				return schedule_refresh();
			case 'remove_background_tab_and_refresh':
				documents.remove_tab(path);
				return schedule_refresh();
			case 'mark_deleted_and_refresh':
				documents.mark_deleted_on_disk(path);
				return schedule_refresh();
			case 'log_and_refresh':
				log.info('Asset changed externally', { path });
				return schedule_refresh();
			case 'log_only':
				return log.info('Asset changed externally', { path });
			case 'ignore':
				return;
		}
	};

	// A burst brings thousands of reports; each looks paths up in sets built once per list.
	const paths_of = <T extends { path: string }>() => {
		let list: readonly T[] | null = null;
		let paths = new Set<string>();
		return (current: readonly T[]) => {
			if (current !== list) {
				list = current;
				paths = new Set(current.map((entry) => entry.path));
			}
			return paths;
		};
	};
	const note_paths = paths_of();
	const folder_paths = paths_of();

	const handle = (event: VaultFsEvent) => {
		const path = event_path(event);
		if (watcher_service.is_suppressed(path)) {
			log.info('Suppressed self-triggered event', { path });
			return;
		}
		const decision = decide_fs_event(event, {
			open_vault_id: vault_store.vault?.id ?? null,
			documents,
			knows_note: (candidate) => note_paths(notes_store.notes).has(candidate),
			knows_folder: (candidate) => folder_paths(notes_store.folders).has(candidate),
			has_loaded: (folder) => ui_store.filetree.load_states.get(folder) === 'loaded'
		});
		carry_out(decision);
	};

	let release: (() => void) | null = null;
	const stop_effects = $effect.root(() => {
		$effect(() => {
			const vault = vault_store.vault;
			if (vault === null) {
				void watcher_service.stop();
			} else {
				// `start` gives up the old subscription before it awaits anything, so this one stays.
				void watcher_service.start(vault.id);
				release = watcher_service.subscribe(handle);
			}
			return cancel_refresh;
		});
	});
	return () => {
		stop_effects();
		cancel_refresh();
		release?.();
	};
}
