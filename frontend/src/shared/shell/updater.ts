import { internals, invoke } from './core';

/** The event that carries a download's progress to the window that started it. */
export const UPDATER_DOWNLOAD_EVENT = 'updater://download';

/** What "plugin:updater|check" answers when a newer version is offered. */
export interface UpdateRecord {
	/** The handle that download_and_install takes. */
	rid: number;
	currentVersion: string;
	version: string;
	date: string | null;
	/** The release notes. */
	body: string | null;
	rawJson: unknown;
}

export type DownloadEvent =
	| { event: 'Started'; data: { contentLength?: number | null } }
	| { event: 'Progress'; data: { chunkLength: number } }
	| { event: 'Finished' };

type ChannelMessage = DownloadEvent & { channel: number };

/** Null when no newer version is offered. */
export async function check_for_update(): Promise<UpdateRecord | null> {
	return (await invoke<UpdateRecord | null>('plugin:updater|check', {})) ?? null;
}

/**
 * Downloads, verifies and installs the update of a check. The shell sends the download's events
 * to this window under one event name, each marked with the listener id the page passed as
 * `onEvent`; a listener keeps only its own, so two downloads never mix. The shell sends Finished
 * before it answers.
 */
export async function download_and_install(rid: number, on_event: (event: DownloadEvent) => void): Promise<void> {
	const bridge = internals();
	const id = await bridge.listen(UPDATER_DOWNLOAD_EVENT, (message) => {
		const payload = message.payload as ChannelMessage | null;
		if (payload === null || typeof payload !== 'object' || payload.channel !== message.id) return;
		const { channel: _channel, ...event } = payload;
		on_event(event as DownloadEvent);
	});
	try {
		await invoke<null>('plugin:updater|download_and_install', { rid, onEvent: id });
	} finally {
		bridge.unlisten(UPDATER_DOWNLOAD_EVENT, id).catch(() => {});
	}
}
