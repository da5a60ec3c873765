import { describe, expect, it } from 'vitest';
import { OpStore } from '../../core/op_store.svelte';
import { EDITOR_MOUNT_OP, EDITOR_PANE_SWITCH_OP } from '../editor_service';
import { editor_is_busy, loading_caption, loading_state, step_overlay, type OverlayClock } from './loading_state';

describe('loading state', () => {
	it('reads the newest note open first, then the mount', () => {
		const ops = new OpStore();
		expect(loading_state(ops)).toBeNull();
		ops.start(EDITOR_MOUNT_OP, 0);
		expect(loading_state(ops)).toEqual({ phase: 'rendering', note_path: null });
		ops.start('note.open:a.md', 1);
		ops.start('note.open:b/c.md', 2);
		expect(loading_state(ops)).toEqual({ phase: 'reading', note_path: 'b/c.md' });
		ops.start('note.open:', 3);
		expect(loading_state(ops)).toEqual({ phase: 'reading', note_path: null });
	});

	it('counts a pane switch as busy', () => {
		const ops = new OpStore();
		expect(editor_is_busy(ops)).toBe(false);
		ops.start(EDITOR_PANE_SWITCH_OP, 0);
		expect(editor_is_busy(ops)).toBe(true);
	});
});

/** Runs the overlay's rule over loading from 0 to `end`, looking when it asks to; the visible spans. */
function run(end: number, until = end + 1_000) {
	let clock: OverlayClock = { started_at: null, shown_at: null };
	const shown: number[] = [];
	let at = 0;
	let slow_at: number | null = null;
	while (at <= until) {
		const step = step_overlay(clock, at < end, at);
		clock = step.clock;
		if (step.visible) shown.push(at);
		if (step.slow && slow_at === null) slow_at = at;
		const next = step.recheck_in ?? (at < end ? end - at : null);
		if (next === null) break;
		at += Math.max(1, Math.min(next, at < end ? end - at : next));
	}
	return { first: shown[0] ?? null, last: shown.at(-1) ?? null, slow_at };
}

describe('loading overlay timing', () => {
	it('never shows for a load of 50 ms', () => {
		expect(run(50).first).toBeNull();
	});

	it('shows a load of 150 ms at 140 ms and keeps it until 400 ms', () => {
		const { first, last } = run(150);
		expect(first).toBe(140);
		expect(last).toBeLessThan(400);
		expect(step_overlay({ started_at: 0, shown_at: 140 }, false, 399).visible).toBe(true);
		expect(step_overlay({ started_at: 0, shown_at: 140 }, false, 400).visible).toBe(false);
	});

	it('turns the caption slow after 2 s', () => {
		expect(run(3_000).slow_at).toBe(2_000);
		expect(loading_caption('reading', false)).toBe('Reading file');
		expect(loading_caption('rendering', false)).toBe('Preparing document');
		expect(loading_caption('reading', true)).toBe('Still working \u2014 large files take a moment');
	});
});
