import { check_for_update, download_and_install, restart } from '$shared/shell';
import type { AvailableUpdate, UpdateProgress } from './update_types';

export const NO_UPDATE_TO_INSTALL = 'No update was found to install';

/** The shell's updater and restart for one window; it remembers the update of its latest check. */
export function create_update_port() {
	let remembered: number | null = null;
	return {
		async check(): Promise<AvailableUpdate | null> {
			const found = await check_for_update();
			// A failed check threw above and keeps what was remembered.
			remembered = found === null ? null : found.rid;
			if (found === null) return null;
			return { version: found.version, notes: found.body ?? null };
		},
		async install(on_progress: (progress: UpdateProgress) => void): Promise<void> {
			if (remembered === null) throw new Error(NO_UPDATE_TO_INSTALL);
			let downloaded_bytes = 0;
			let total_bytes: number | null = null;
			await download_and_install(remembered, (event) => {
				if (event.event === 'Started') {
					total_bytes = event.data.contentLength ?? null;
					downloaded_bytes = 0;
				} else if (event.event === 'Progress') {
					downloaded_bytes += event.data.chunkLength;
				}
				on_progress({ downloaded_bytes, total_bytes });
			});
		},
		/** The shell ends the process with an exit code, which the exit guard lets through, and starts it again. */
		relaunch: (): Promise<void> => restart()
	};
}

export type UpdatePort = ReturnType<typeof create_update_port>;
