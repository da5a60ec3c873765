import { untrack } from 'svelte';
import type { StopReactor } from '../core/reactor';
import type { EditorStore } from './editor_store.svelte';
import { DEFAULT_VIEW_STATE, type EditorViewState, type OpenNote } from './editor_types';
import type { EditorService, OpenMode } from './editor_service';

/** What the reactors read of the tab store: the active tab and its stored view state. */
export interface ActiveTabSnapshots {
	readonly active_tab: { readonly id: string; readonly note_path: string } | null;
	get_snapshot(tab_id: string): Partial<EditorViewState> | null;
}

/** The active tab's snapshot for the note, with defaults; the defaults alone for another note. */
export function view_state_for(tab_store: ActiveTabSnapshots, note_path: string): EditorViewState {
	const tab = tab_store.active_tab;
	const snapshot = tab !== null && tab.note_path === note_path ? tab_store.get_snapshot(tab.id) : null;
	return {
		scroll_top: snapshot?.scroll_top ?? DEFAULT_VIEW_STATE.scroll_top,
		scroll_left: snapshot?.scroll_left ?? DEFAULT_VIEW_STATE.scroll_left,
		cursor: snapshot?.cursor ?? null,
		code_block_heights: snapshot?.code_block_heights ?? []
	};
}

export interface BufferSwitchReactorInput {
	editor_store: EditorStore;
	tab_store: ActiveTabSnapshots;
	vault_store: { readonly vault: { readonly id: string } | null };
	editor_service: Pick<EditorService, 'is_mounted' | 'is_on_screen' | 'open_buffer'>;
}

/**
 * Turns every change of the open note into `open_buffer`: a new vault or note reuses its cached
 * pane, a new buffer of the same note reloads that pane in place.
 */
export function buffer_switch_reactor({
	editor_store,
	tab_store,
	vault_store,
	editor_service
}: BufferSwitchReactorInput): StopReactor {
	let last_vault_id: string | null = null;
	let last_note_id: string | null = null;
	let last_buffer_id: string | null = null;

	const react = (vault_id: string | null, note: OpenNote | null) => {
		if (note === null) {
			last_vault_id = vault_id;
			last_note_id = null;
			last_buffer_id = null;
			return;
		}
		const changed = {
			vault: vault_id !== last_vault_id,
			note: note.meta.id !== last_note_id,
			buffer: note.buffer_id !== last_buffer_id
		};
		last_vault_id = vault_id;
		last_note_id = note.meta.id;
		last_buffer_id = note.buffer_id;
		// The mount takes the note itself.
		if (!editor_service.is_mounted()) return;
		if (!changed.vault && !changed.note && !changed.buffer) return;
		const mode: OpenMode = changed.vault || changed.note ? 'reuse_cache' : 'fresh';
		const view_state =
			mode === 'reuse_cache' && editor_service.is_on_screen(note.meta.path)
				? null
				: view_state_for(tab_store, note.meta.path);
		void editor_service.open_buffer(note, mode, view_state);
	};

	return $effect.root(() => {
		$effect(() => {
			const vault_id = vault_store.vault?.id ?? null;
			const note = editor_store.open_note;
			untrack(() => react(vault_id, note));
		});
	});
}

export interface BulletMarkerReactorInput {
	settings_store: { readonly global: { readonly bullet_list_marker: string } };
	editor_service: Pick<EditorService, 'set_bullet_marker'>;
}

export function bullet_marker_reactor({ settings_store, editor_service }: BulletMarkerReactorInput): StopReactor {
	return $effect.root(() => {
		$effect(() => {
			const marker = settings_store.global.bullet_list_marker;
			untrack(() => editor_service.set_bullet_marker(marker));
		});
	});
}
