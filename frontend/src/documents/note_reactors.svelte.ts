import { untrack } from 'svelte';
import { is_draft_path } from '$shared/paths';
import type { StopReactor } from '../core/reactor';
import type { OpenNote } from '../editor/editor_types';
import type { ConflictToast } from './conflict_toast';
import { note_requires_save } from './document_naming';
import type { NoteService, SaveResult } from './note_service';

/** What the documents' reactors read of the editor store. */
export interface OpenNoteSource {
	readonly open_note: OpenNote | null;
}

/** What they read of the tab store. */
export interface NoteTabsView {
	readonly active_tab: { readonly id: string; readonly note_path: string; readonly is_dirty: boolean } | null;
	/** Replaced whenever a mark is added or removed. */
	readonly conflicted_note_paths: ReadonlySet<string>;
	is_open_note_dirty(note: { readonly meta: { readonly path: string } } | null): boolean;
}

/** The tab service as the reactors use it. */
export interface NoteTabsService {
	sync_dirty_state(id: string, is_dirty: boolean): void;
	reconcile_saved_note(note: OpenNote): void;
	mark_conflict(path: string): void;
	clear_conflict(path: string): void;
	has_conflict(path: string): boolean;
	invalidate_cache(path: string): void;
}

export interface AutosaveSettings {
	readonly global: { readonly autosave_enabled: boolean; readonly autosave_delay_ms: number };
}

/**
 * Saves a note and brings its tab in step: a saved note's tab takes the saved record, staying dirty
 * when the open note gained edits meanwhile; a refused write marks the path in conflict.
 */
export async function save_note_and_sync_tab(
	note_service: Pick<NoteService, 'save_note'>,
	tab_service: Pick<NoteTabsService, 'reconcile_saved_note' | 'mark_conflict' | 'sync_dirty_state'>,
	editor_store: OpenNoteSource,
	note: OpenNote
): Promise<SaveResult> {
	const path = note.meta.path;
	const result = await note_service.save_note(note);
	if (result.status === 'saved') {
		const open = editor_store.open_note;
		const saved_meta = {
			...note.meta,
			id: result.saved_path,
			path: result.saved_path,
			mtime_ms: result.saved_mtime_ms
		};
		if (open !== null && open.meta.path === result.saved_path) {
			tab_service.reconcile_saved_note({
				...open,
				meta: { ...open.meta, mtime_ms: result.saved_mtime_ms },
				is_dirty: false
			});
			if (note_requires_save(open)) tab_service.sync_dirty_state(result.saved_path, true);
		} else {
			tab_service.reconcile_saved_note({ ...note, meta: saved_meta, is_dirty: false });
		}
	} else if (result.status === 'conflict') {
		tab_service.mark_conflict(path);
	}
	return result;
}

export interface AutosaveReactorInput {
	editor_store: OpenNoteSource;
	/** The editor's own clock of edits: a large note's store record does not change on every keystroke. */
	editor_service: { ms_since_last_edit(): number | null };
	tab_store: Pick<NoteTabsView, 'is_open_note_dirty'>;
	settings_store: AutosaveSettings;
	note_service: Pick<NoteService, 'save_note'>;
	tab_service: Pick<NoteTabsService, 'reconcile_saved_note' | 'mark_conflict' | 'sync_dirty_state'>;
}

/** Saves the open note once it has stood unchanged for the autosave delay. */
export function autosave_reactor({
	editor_store,
	editor_service,
	tab_store,
	settings_store,
	note_service,
	tab_service
}: AutosaveReactorInput): StopReactor {
	let timer: ReturnType<typeof setTimeout> | null = null;
	const cancel = () => {
		if (timer !== null) clearTimeout(timer);
		timer = null;
	};
	const stop = $effect.root(() => {
		$effect(() => {
			const note = editor_store.open_note;
			const { autosave_enabled, autosave_delay_ms } = settings_store.global;
			const dirty = tab_store.is_open_note_dirty(note);
			untrack(() => {
				cancel();
				if (!autosave_enabled || note === null || !dirty || is_draft_path(note.meta.path)) return;
				const save_when_quiet = () => {
					// The editor store is not told of each keystroke in a large note; the editor is.
					const quiet = editor_service.ms_since_last_edit();
					if (quiet !== null && quiet < autosave_delay_ms) {
						timer = setTimeout(save_when_quiet, autosave_delay_ms - quiet);
						return;
					}
					timer = null;
					void save_note_and_sync_tab(note_service, tab_service, editor_store, note);
				};
				timer = setTimeout(save_when_quiet, autosave_delay_ms);
			});
		});
	});
	return () => {
		stop();
		cancel();
	};
}

export interface DirtySyncReactorInput {
	editor_store: OpenNoteSource;
	tab_store: Pick<NoteTabsView, 'active_tab'>;
	tab_service: Pick<NoteTabsService, 'sync_dirty_state'>;
}

/** The active tab's dirty mark follows the open note at once. */
export function dirty_sync_reactor({ editor_store, tab_store, tab_service }: DirtySyncReactorInput): StopReactor {
	return $effect.root(() => {
		$effect(() => {
			const note = editor_store.open_note;
			const tab = tab_store.active_tab;
			if (note === null || tab === null || note.meta.path !== tab.note_path) return;
			const flag = note_requires_save(note);
			untrack(() => tab_service.sync_dirty_state(tab.id, flag));
		});
	});
}

export interface ConflictReactorInput {
	editor_store: OpenNoteSource;
	tab_store: Pick<NoteTabsView, 'active_tab' | 'conflicted_note_paths'>;
	tab_service: Pick<NoteTabsService, 'has_conflict' | 'clear_conflict' | 'invalidate_cache'>;
	note_service: Pick<NoteService, 'open_note' | 'skip_mtime_guard'>;
	conflict_toast: ConflictToast;
}

/**
 * Shows the conflict toast while the active, dirty tab's file changed on disk, and carries out the
 * user's choice: the disk copy replaces the edits, or the edits are written over it.
 */
export function conflict_reactor({
	editor_store,
	tab_store,
	tab_service,
	note_service,
	conflict_toast
}: ConflictReactorInput): StopReactor {
	const stop = $effect.root(() => {
		$effect(() => {
			void tab_store.conflicted_note_paths;
			const tab = tab_store.active_tab;
			const note = editor_store.open_note;
			untrack(() => {
				const path = tab?.note_path ?? null;
				const shown =
					tab !== null &&
					note !== null &&
					tab.is_dirty &&
					path === note.meta.path &&
					tab_service.has_conflict(tab.note_path);
				if (!shown || path === null || note === null) {
					conflict_toast.dismiss_all();
					return;
				}
				const note_id = note.meta.id;
				conflict_toast.show(path, {
					reload: () => {
						tab_service.clear_conflict(path);
						tab_service.invalidate_cache(path);
						void note_service.open_note(path, false, { force_reload: true });
					},
					keep: () => {
						tab_service.clear_conflict(path);
						note_service.skip_mtime_guard(note_id);
					}
				});
			});
		});
	});
	return () => {
		stop();
		conflict_toast.dismiss_all();
	};
}
