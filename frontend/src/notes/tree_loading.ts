// Loading folders into the tree: first pages on expansion, later pages as the user scrolls, and
// a refresh that reloads everything the tree shows.
import type { FiletreeState, FolderPagination } from '../core/ui_dialogs';
import type { FetchResult, FolderService } from './folder_service';
import { FOLDER_PAGE_SIZE } from './folder_service';
import type { NotesStore } from './notes_store.svelte';
import {
	clear_folder_load_state,
	mark_load_failed,
	mark_loaded,
	mark_loading,
	next_tree_state,
	remap_tree_state,
	set_page
} from './tree_state';

export interface TreeLoadingInput {
	ui: { filetree: FiletreeState };
	vault_store: { readonly generation: number; bump_generation(): void };
	notes_store: NotesStore;
	folder_service: FolderService;
}

export interface TreeLoading {
	ensure_folder_loaded(path: string): Promise<void>;
	load_more(path: string): Promise<void>;
	refresh_tree(): Promise<void>;
}

export function create_tree_loading({ ui, vault_store, notes_store, folder_service }: TreeLoadingInput): TreeLoading {
	const loading_more = new Set<string>();

	async function ensure_folder_loaded(path: string): Promise<void> {
		const state = ui.filetree.load_states.get(path);
		if (state === 'loading' || state === 'loaded') return;
		ui.filetree = mark_loading(ui.filetree, path);
		const result = await folder_service.load_folder(path, vault_store.generation);
		if (result.status === 'loaded') ui.filetree = mark_loaded(ui.filetree, path, result.total_count);
		else if (result.status === 'failed') ui.filetree = mark_load_failed(ui.filetree, path, result.error);
		// A dropped answer must not leave a spinner that nothing ends: the folder counts as
		// unloaded again, and the next expansion or refresh loads it.
		else if (ui.filetree.load_states.get(path) === 'loading') ui.filetree = clear_folder_load_state(ui.filetree, path);
	}

	async function load_more(path: string): Promise<void> {
		const page = ui.filetree.pagination.get(path);
		if (loading_more.has(path) || page === undefined || page.loaded_count >= page.total_count) return;
		loading_more.add(path);
		try {
			ui.filetree = set_page(ui.filetree, path, { ...page, load_state: 'loading', error_message: null });
			const result = await folder_service.load_folder_page(path, page.loaded_count, vault_store.generation);
			let next: FolderPagination = { ...page, load_state: 'idle', error_message: null };
			if (result.status === 'loaded') {
				next = {
					loaded_count: Math.min(page.loaded_count + FOLDER_PAGE_SIZE, result.total_count),
					total_count: result.total_count,
					load_state: 'idle',
					error_message: null
				};
			} else if (result.status === 'failed') {
				next = { ...page, load_state: 'error', error_message: result.error };
			}
			// A refresh or a vault change may have dropped the folder's record meanwhile.
			if (ui.filetree.pagination.has(path)) ui.filetree = set_page(ui.filetree, path, next);
		} finally {
			loading_more.delete(path);
		}
	}

	function apply_first_page(state: FiletreeState, path: string, result: FetchResult): FiletreeState {
		if (result.status === 'loaded') {
			notes_store.merge_folder_contents(path, result.contents);
			return mark_loaded(state, path, result.contents.total_count);
		}
		if (result.status === 'failed') return mark_load_failed(state, path, result.error);
		return state;
	}

	/**
	 * Reloads the root and every folder the tree has expanded, loaded, failed or begun to load. Nothing
	 * changes until all pages have arrived; then the store and the tree's state are replaced in
	 * one step, so the tree never shows empty in between. Expansion survives; folders that are
	 * gone drop out of the tree's state.
	 */
	async function refresh_tree(): Promise<void> {
		vault_store.bump_generation();
		const generation = vault_store.generation;
		// Expanded folders are read too: a flow that cleared one's load state must not leave
		// it shown empty.
		const remembered = [...new Set([...ui.filetree.load_states.keys(), ...ui.filetree.expanded_paths])].filter(
			(path) => path !== ''
		);
		const root = await folder_service.fetch_folder_page('', 0, generation);
		if (root.status === 'stale' || root.status === 'skipped') return;
		const pages = await Promise.all(remembered.map((path) => folder_service.fetch_folder_page(path, 0, generation)));
		if (folder_service.is_stale_generation(generation)) return;

		// Folders the user opened while the pages were on their way.
		const known = new Set(remembered);
		const opened_meanwhile = [...ui.filetree.load_states].filter(([path]) => path !== '' && !known.has(path));
		let state = next_tree_state(ui.filetree, {
			load_states: opened_meanwhile.filter(([, load]) => load === 'loading'),
			error_messages: [],
			pagination: []
		});
		notes_store.reset_notes_and_folders();
		state = apply_first_page(state, '', root);
		remembered.forEach((path, index) => {
			state = apply_first_page(state, path, pages[index]);
		});
		const folders = new Set(notes_store.folders.map((folder) => folder.path));
		ui.filetree = remap_tree_state(state, (path) => (path === '' || folders.has(path) ? path : null));
		await Promise.all(
			opened_meanwhile.filter(([, load]) => load === 'loaded').map(([path]) => ensure_folder_loaded(path))
		);
	}

	return { ensure_folder_loaded, load_more, refresh_tree };
}
