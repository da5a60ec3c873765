import { EDITOR_MOUNT_OP, EDITOR_PANE_SWITCH_OP, NOTE_OPEN_OP_PREFIX } from '../editor_service';

export type LoadingPhase = 'reading' | 'rendering';

export interface LoadingState {
	phase: LoadingPhase;
	note_path: string | null;
}

interface Operations {
	pending_keys(prefix: string): string[];
	is_pending(key: string): boolean;
}

/** Reading while a note is read (the newest open), rendering while the editor mounts. */
export function loading_state(ops: Operations): LoadingState | null {
	const [newest] = ops.pending_keys(NOTE_OPEN_OP_PREFIX);
	if (newest !== undefined) {
		const path = newest.slice(NOTE_OPEN_OP_PREFIX.length);
		return { phase: 'reading', note_path: path === '' ? null : path };
	}
	if (ops.is_pending(EDITOR_MOUNT_OP)) return { phase: 'rendering', note_path: null };
	return null;
}

export function editor_is_busy(ops: Operations): boolean {
	return loading_state(ops) !== null || ops.is_pending(EDITOR_PANE_SWITCH_OP);
}

export const SHOW_DELAY_MS = 140;
export const MIN_VISIBLE_MS = 260;
export const FADE_MS = 140;
export const SLOW_AFTER_MS = 2_000;

export interface OverlayClock {
	started_at: number | null;
	shown_at: number | null;
}

export interface OverlayStep {
	clock: OverlayClock;
	visible: boolean;
	slow: boolean;
	/** When to look again, in ms from now; null when nothing is due. */
	recheck_in: number | null;
}

/**
 * The loading overlay's rule: shown only after 140 ms of loading, then for at least 260 ms; the
 * caption turns slow after 2 s of loading.
 */
export function step_overlay(clock: OverlayClock, active: boolean, now: number): OverlayStep {
	let { started_at, shown_at } = clock;
	if (active) {
		started_at ??= now;
		const elapsed = now - started_at;
		const slow = elapsed >= SLOW_AFTER_MS;
		if (shown_at === null && elapsed < SHOW_DELAY_MS) {
			return { clock: { started_at, shown_at }, visible: false, slow, recheck_in: SHOW_DELAY_MS - elapsed };
		}
		shown_at ??= now;
		return { clock: { started_at, shown_at }, visible: true, slow, recheck_in: slow ? null : SLOW_AFTER_MS - elapsed };
	}
	if (shown_at !== null && now - shown_at < MIN_VISIBLE_MS) {
		const slow = started_at !== null && now - started_at >= SLOW_AFTER_MS;
		return { clock: { started_at, shown_at }, visible: true, slow, recheck_in: MIN_VISIBLE_MS - (now - shown_at) };
	}
	return { clock: { started_at: null, shown_at: null }, visible: false, slow: false, recheck_in: null };
}

export function loading_caption(phase: LoadingPhase | null, slow: boolean): string {
	if (slow) return 'Still working \u2014 large files take a moment';
	return phase === 'rendering' ? 'Preparing document' : 'Reading file';
}
