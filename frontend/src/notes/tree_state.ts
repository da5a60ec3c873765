// Changes of the file tree's view state (expanded folders, load states, errors, paging, paths
// shown whatever the filter). Each returns a fresh state holding fresh collections, so that a
// view reading the state sees every change.
import { SvelteMap, SvelteSet } from 'svelte/reactivity';
import type { FiletreeState, FolderLoadState, FolderPagination } from '../core/ui_dialogs';
import { FOLDER_PAGE_SIZE } from './folder_service';
import { remap_path_prefix } from '../file_tree/tree_paths';

type Change = {
	expanded_paths?: Iterable<string>;
	load_states?: Iterable<[string, FolderLoadState]>;
	error_messages?: Iterable<[string, string]>;
	pagination?: Iterable<[string, FolderPagination]>;
	always_visible_paths?: Iterable<string>;
};

/** A fresh state: the changed collections as given, the others copied. */
export function next_tree_state(state: FiletreeState, change: Change): FiletreeState {
	return {
		expanded_paths: new SvelteSet(change.expanded_paths ?? state.expanded_paths),
		load_states: new SvelteMap(change.load_states ?? state.load_states),
		error_messages: new SvelteMap(change.error_messages ?? state.error_messages),
		pagination: new SvelteMap(change.pagination ?? state.pagination),
		always_visible_paths: new SvelteSet(change.always_visible_paths ?? state.always_visible_paths)
	};
}

const with_entry = <V>(map: ReadonlyMap<string, V>, key: string, value: V) => [...map, [key, value] as [string, V]];
const without_key = <V>(map: ReadonlyMap<string, V>, key: string) => [...map].filter(([entry]) => entry !== key);

export function set_expanded(state: FiletreeState, path: string, expanded: boolean): FiletreeState {
	const paths = [...state.expanded_paths].filter((entry) => entry !== path);
	if (expanded) paths.push(path);
	return next_tree_state(state, { expanded_paths: paths });
}

export function mark_loading(state: FiletreeState, path: string): FiletreeState {
	return next_tree_state(state, {
		load_states: with_entry(state.load_states, path, 'loading'),
		error_messages: without_key(state.error_messages, path)
	});
}

/** The first page arrived: the folder is loaded and paged up to one page of its children. */
export function mark_loaded(state: FiletreeState, path: string, total_count: number): FiletreeState {
	const page: FolderPagination = {
		loaded_count: Math.min(FOLDER_PAGE_SIZE, total_count),
		total_count,
		load_state: 'idle',
		error_message: null
	};
	return next_tree_state(state, {
		load_states: with_entry(state.load_states, path, 'loaded'),
		error_messages: without_key(state.error_messages, path),
		pagination: with_entry(state.pagination, path, page)
	});
}

export function mark_load_failed(state: FiletreeState, path: string, error: string): FiletreeState {
	return next_tree_state(state, {
		load_states: with_entry(state.load_states, path, 'error'),
		error_messages: with_entry(state.error_messages, path, error),
		pagination: without_key(state.pagination, path)
	});
}

export function set_page(state: FiletreeState, path: string, page: FolderPagination): FiletreeState {
	return next_tree_state(state, { pagination: with_entry(state.pagination, path, page) });
}

/** The folder counts as never loaded again: the next expansion or refresh loads it. */
export function clear_folder_load_state(state: FiletreeState, path: string): FiletreeState {
	return next_tree_state(state, {
		load_states: without_key(state.load_states, path),
		error_messages: without_key(state.error_messages, path),
		pagination: without_key(state.pagination, path)
	});
}

export function add_always_visible(state: FiletreeState, path: string): FiletreeState {
	return next_tree_state(state, { always_visible_paths: [...state.always_visible_paths, path] });
}

/** Every path through the mapping; paths it maps to null are dropped. */
export function remap_tree_state(state: FiletreeState, mapping: (path: string) => string | null): FiletreeState {
	const paths = (set: ReadonlySet<string>) => [...set].flatMap((path) => mapping(path) ?? []);
	const entries = <V>(map: ReadonlyMap<string, V>) =>
		[...map].flatMap(([path, value]): [string, V][] => {
			const mapped = mapping(path);
			return mapped === null ? [] : [[mapped, value]];
		});
	return {
		expanded_paths: new SvelteSet(paths(state.expanded_paths)),
		load_states: new SvelteMap(entries(state.load_states)),
		error_messages: new SvelteMap(entries(state.error_messages)),
		pagination: new SvelteMap(entries(state.pagination)),
		always_visible_paths: new SvelteSet(paths(state.always_visible_paths))
	};
}

/** Forgets the folder and everything below it. */
export function drop_folder_tree_state(state: FiletreeState, path: string): FiletreeState {
	const below = `${path}/`;
	return remap_tree_state(state, (entry) => (entry === path || entry.startsWith(below) ? null : entry));
}

export function rename_tree_state(state: FiletreeState, from: string, to: string): FiletreeState {
	return remap_tree_state(state, (entry) => remap_path_prefix(entry, from, to));
}
