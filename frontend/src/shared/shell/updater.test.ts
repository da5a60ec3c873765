import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { install_fake_bridge, type FakeBridge } from '../../testing/fake_bridge';
import { UPDATER_DOWNLOAD_EVENT, check_for_update, download_and_install, type DownloadEvent } from './updater';

describe('updater commands', () => {
	let bridge: FakeBridge;
	beforeEach(() => {
		bridge = install_fake_bridge();
	});
	afterEach(() => bridge.uninstall());

	it('checks with no options and passes the answer through', async () => {
		await expect(check_for_update()).resolves.toBeNull();
		const record = { rid: 3, currentVersion: '0.6.2', version: '0.7.0', date: 'd', body: null, rawJson: {} };
		bridge.answer('plugin:updater|check', () => record);
		await expect(check_for_update()).resolves.toEqual(record);
		expect(bridge.calls.map((call) => [call.command, call.payload])).toEqual([
			['plugin:updater|check', {}],
			['plugin:updater|check', {}]
		]);
	});

	it('passes its listener id and keeps only the events of that channel', async () => {
		const seen: DownloadEvent[] = [];
		bridge.answer('plugin:updater|download_and_install', (payload) => {
			const { onEvent } = payload as { rid: number; onEvent: number };
			bridge.emit(UPDATER_DOWNLOAD_EVENT, { channel: onEvent, event: 'Started', data: { contentLength: 10 } });
			bridge.emit(UPDATER_DOWNLOAD_EVENT, { channel: onEvent + 100, event: 'Progress', data: { chunkLength: 99 } });
			bridge.emit(UPDATER_DOWNLOAD_EVENT, { channel: onEvent, event: 'Progress', data: { chunkLength: 4 } });
			bridge.emit(UPDATER_DOWNLOAD_EVENT, { channel: onEvent, event: 'Finished' });
			return null;
		});
		await download_and_install(7, (event) => seen.push(event));
		const call = bridge.calls.find((c) => c.command === 'plugin:updater|download_and_install');
		expect(call?.payload).toEqual({ rid: 7, onEvent: 1 });
		expect(seen).toEqual([
			{ event: 'Started', data: { contentLength: 10 } },
			{ event: 'Progress', data: { chunkLength: 4 } },
			{ event: 'Finished' }
		]);
		expect(bridge.listener_count(UPDATER_DOWNLOAD_EVENT)).toBe(0);
	});

	it('stops listening when the install fails', async () => {
		bridge.answer('plugin:updater|download_and_install', () => {
			throw 'The update is signed with another key';
		});
		await expect(download_and_install(1, () => {})).rejects.toBe('The update is signed with another key');
		expect(bridge.unlisten_calls).toEqual([{ event: UPDATER_DOWNLOAD_EVENT, id: 1 }]);
	});
});
