import { untrack } from 'svelte';
import { toast } from 'svelte-sonner';
import type { StopReactor } from '../core/reactor';
import { RECENT_COMMANDS_SAVE_DELAY_MS } from '../search/palette_commands';
import type { SettingsService } from '../settings/settings_service';

export interface RecentCommandsReactorInput {
	ui_store: {
		readonly recent_command_ids: readonly string[];
		readonly recent_commands_status: 'loading' | 'loaded' | 'failed';
	};
	settings_service: Pick<SettingsService, 'save_recent_command_ids'>;
	/** Shows a failed save to the user; a toast by default. */
	notify_error?: (message: string) => void;
}

/**
 * Saves the recently run commands one second after their last change. The list read at start-up
 * counts as saved; a list that could not be read is never written over, so nothing is saved in
 * this window then. A failed save stays unsaved: the next change or the window's end tries again.
 */
export function recent_commands_reactor({
	ui_store,
	settings_service,
	notify_error = (message) => toast.error(message)
}: RecentCommandsReactorInput): StopReactor {
	let saved_text: string | null = null;
	let pending: string[] | null = null;
	let timer: ReturnType<typeof setTimeout> | null = null;
	let stopped = false;

	const cancel_timer = () => {
		if (timer !== null) clearTimeout(timer);
		timer = null;
	};

	const save = async (ids: string[]) => {
		const result = await settings_service.save_recent_command_ids(ids);
		if (result.status === 'success') {
			saved_text = JSON.stringify(ids);
			if (pending !== null && JSON.stringify(pending) === saved_text) pending = null;
			return;
		}
		if (!stopped) notify_error(`Recent commands could not be saved: ${result.error}`);
	};

	const react = (status: RecentCommandsReactorInput['ui_store']['recent_commands_status'], ids: string[]) => {
		if (status !== 'loaded') return;
		const text = JSON.stringify(ids);
		if (saved_text === null) {
			saved_text = text;
			return;
		}
		cancel_timer();
		if (text === saved_text) {
			pending = null;
			return;
		}
		pending = ids;
		timer = setTimeout(() => {
			timer = null;
			if (pending !== null) void save(pending);
		}, RECENT_COMMANDS_SAVE_DELAY_MS);
	};

	const stop = $effect.root(() => {
		$effect(() => {
			const status = ui_store.recent_commands_status;
			const ids = [...ui_store.recent_command_ids];
			untrack(() => react(status, ids));
		});
	});
	return () => {
		stop();
		cancel_timer();
		stopped = true;
		if (pending !== null) void save(pending);
	};
}
