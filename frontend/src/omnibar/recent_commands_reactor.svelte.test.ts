import { flushSync } from 'svelte';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { UiStore } from '../core/ui_store.svelte';
import type { SettingsSaveResult } from '../settings/settings_service';
import { recent_commands_reactor } from './recent_commands_reactor.svelte';

describe('recent_commands_reactor', () => {
	let ui: UiStore;
	let saved: string[][];
	let result: SettingsSaveResult;
	let notices: string[];
	let stop: () => void;

	beforeEach(() => {
		vi.useFakeTimers();
		ui = new UiStore();
		saved = [];
		notices = [];
		result = { status: 'success' };
		stop = recent_commands_reactor({
			ui_store: ui,
			settings_service: { save_recent_command_ids: async (ids) => (saved.push([...ids]), result) },
			notify_error: (message) => notices.push(message)
		});
		flushSync();
	});
	afterEach(() => {
		stop();
		vi.useRealTimers();
	});

	const run = (id: string) => {
		ui.add_recent_command(id, 18);
		flushSync();
	};

	it('saves one second after the last change, and writes the loaded list back never', async () => {
		ui.load_recent_command_ids(['zoom_in']);
		flushSync();
		await vi.advanceTimersByTimeAsync(5_000);
		expect(saved).toEqual([]);
		run('zoom_out');
		await vi.advanceTimersByTimeAsync(999);
		run('zoom_reset');
		await vi.advanceTimersByTimeAsync(999);
		expect(saved).toEqual([]);
		await vi.advanceTimersByTimeAsync(1);
		expect(saved).toEqual([['zoom_reset', 'zoom_out', 'zoom_in']]);
		// Back to what was saved before the timer fires: nothing to do.
		run('zoom_in');
		ui.set_recent_command_ids(['zoom_reset', 'zoom_out', 'zoom_in']);
		flushSync();
		await vi.advanceTimersByTimeAsync(2_000);
		expect(saved).toHaveLength(1);
	});

	it('never writes over a list it could not read, nor before the list is read', async () => {
		run('zoom_in');
		await vi.advanceTimersByTimeAsync(2_000);
		ui.load_recent_command_ids(null);
		flushSync();
		run('zoom_out');
		await vi.advanceTimersByTimeAsync(2_000);
		stop();
		await vi.advanceTimersByTimeAsync(0);
		expect(saved).toEqual([]);
		expect(ui.recent_command_ids).toEqual(['zoom_out', 'zoom_in']);
	});

	it('reports a failed save and keeps the list unsaved, saving it once more when the window goes', async () => {
		ui.load_recent_command_ids([]);
		flushSync();
		result = { status: 'failed', error: 'disk full' };
		run('zoom_in');
		await vi.advanceTimersByTimeAsync(1_000);
		expect(notices).toEqual(['Recent commands could not be saved: disk full']);
		result = { status: 'success' };
		stop();
		await vi.advanceTimersByTimeAsync(0);
		expect(saved).toEqual([['zoom_in'], ['zoom_in']]);
		expect(notices).toHaveLength(1);
	});

	it('saves a pending list at once when the window goes', async () => {
		ui.load_recent_command_ids([]);
		flushSync();
		run('new_window');
		stop();
		await vi.advanceTimersByTimeAsync(0);
		expect(saved).toEqual([['new_window']]);
		await vi.advanceTimersByTimeAsync(2_000);
		expect(saved).toHaveLength(1);
	});
});
