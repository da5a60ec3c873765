import { untrack } from 'svelte';
import { is_draft_path } from '$shared/paths';
import type { StopReactor } from '../core/reactor';
import { RECENT_VISIT_DWELL_MS, RECENT_VISIT_THROTTLE_MS, type RecentFilesService } from './recent_files_service';

/** What the reactor reads of the editor store: the open note, replaced on every edit and save. */
export interface VisitedNoteSource {
	readonly open_note: {
		readonly meta: { readonly path: string; readonly title: string };
		readonly is_dirty: boolean;
	} | null;
}

/** What it reads of the tab store: the active tab's note path. */
export interface VisitedTabSource {
	readonly active_tab: { readonly note_path: string } | null;
}

export interface RecentVisitReactorInput {
	editor_store: VisitedNoteSource;
	tab_store: VisitedTabSource;
	recent_files_service: Pick<RecentFilesService, 'record_visit'>;
	now_ms: () => number;
}

interface VisitTarget {
	path: string;
	title: string;
}

/** The note being visited: the open note when it is the active tab's and can be recorded. */
function visit_target(editor_store: VisitedNoteSource, tab_store: VisitedTabSource): VisitTarget | null {
	const note = editor_store.open_note;
	const tab_path = tab_store.active_tab?.note_path ?? '';
	if (note === null || tab_path === '' || note.meta.path !== tab_path) return null;
	if (is_draft_path(tab_path)) return null;
	return { path: tab_path, title: note.meta.title };
}

/**
 * Records a visit once the user has stayed in a note for 5 s, or at the first edit; edits record
 * it again at most once a minute. Leaving a note before 5 s without editing records nothing.
 */
export function recent_visit_reactor({
	editor_store,
	tab_store,
	recent_files_service,
	now_ms
}: RecentVisitReactorInput): StopReactor {
	let target: VisitTarget | null = null;
	let last_recorded_at: number | null = null;
	let timer: ReturnType<typeof setTimeout> | null = null;

	const cancel_timer = () => {
		if (timer !== null) clearTimeout(timer);
		timer = null;
	};

	const record = () => {
		if (target === null) return;
		const now = now_ms();
		if (last_recorded_at !== null && now - last_recorded_at < RECENT_VISIT_THROTTLE_MS) return;
		last_recorded_at = now;
		void recent_files_service.record_visit({ note_path: target.path, title: target.title });
	};

	const react = () => {
		const next = visit_target(editor_store, tab_store);
		if (next === null) {
			target = null;
			last_recorded_at = null;
			cancel_timer();
			return;
		}
		const same_note = target !== null && target.path === next.path;
		target = next;
		if (!same_note) {
			last_recorded_at = null;
			cancel_timer();
			timer = setTimeout(() => {
				timer = null;
				record();
			}, RECENT_VISIT_DWELL_MS);
			return;
		}
		if (editor_store.open_note?.is_dirty) {
			cancel_timer();
			record();
		}
	};

	const stop = $effect.root(() => {
		$effect(() => {
			// Every replacement of the open note, and every change of the active tab's path.
			void editor_store.open_note;
			void tab_store.active_tab?.note_path;
			untrack(react);
		});
	});
	return () => {
		stop();
		cancel_timer();
		target = null;
		last_recorded_at = null;
	};
}
