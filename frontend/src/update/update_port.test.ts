import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { UPDATER_DOWNLOAD_EVENT } from '$shared/shell';
import { install_fake_bridge, type FakeBridge } from '../testing/fake_bridge';
import { NO_UPDATE_TO_INSTALL, create_update_port } from './update_port';
import type { UpdateProgress } from './update_types';

const record = (rid: number, body: string | null = 'Faster') => ({
	rid,
	currentVersion: '0.6.2',
	version: '0.7.0',
	date: '2025-06-01T12:00:00Z',
	body,
	rawJson: {}
});

describe('update port', () => {
	let bridge: FakeBridge;
	beforeEach(() => {
		bridge = install_fake_bridge();
	});
	afterEach(() => bridge.uninstall());

	/** Answers each install with these events on the caller's channel. */
	const answer_install = (events: Record<string, unknown>[]) =>
		bridge.answer('plugin:updater|download_and_install', (payload) => {
			const { onEvent } = payload as { onEvent: number };
			for (const event of events) bridge.emit(UPDATER_DOWNLOAD_EVENT, { channel: onEvent, ...event });
			return null;
		});
	const installed_handles = () =>
		bridge.calls
			.filter((call) => call.command === 'plugin:updater|download_and_install')
			.map((call) => (call.payload as { rid: number }).rid);

	it('returns the version and notes of a found update and installs the latest handle', async () => {
		const port = create_update_port();
		bridge.answer('plugin:updater|check', () => record(4, null));
		await expect(port.check()).resolves.toEqual({ version: '0.7.0', notes: null });
		bridge.answer('plugin:updater|check', () => record(5));
		await expect(port.check()).resolves.toEqual({ version: '0.7.0', notes: 'Faster' });
		answer_install([]);
		await port.install(() => {});
		expect(installed_handles()).toEqual([5]);
	});

	it('forgets the update on an empty answer and keeps it on a failed check', async () => {
		const port = create_update_port();
		bridge.answer('plugin:updater|check', () => record(4));
		await port.check();
		bridge.answer('plugin:updater|check', () => {
			throw 'Could not reach https://updates.example/latest.json';
		});
		await expect(port.check()).rejects.toBe('Could not reach https://updates.example/latest.json');
		answer_install([]);
		await port.install(() => {});
		expect(installed_handles()).toEqual([4]);

		bridge.answer('plugin:updater|check', () => null);
		await expect(port.check()).resolves.toBeNull();
		await expect(port.install(() => {})).rejects.toThrow(NO_UPDATE_TO_INSTALL);
		expect(installed_handles()).toEqual([4]);
	});

	it('reports the running count after every event; Started resets it', async () => {
		const port = create_update_port();
		bridge.answer('plugin:updater|check', () => record(1));
		await port.check();
		answer_install([
			{ event: 'Progress', data: { chunkLength: 7 } },
			{ event: 'Started', data: { contentLength: 100 } },
			{ event: 'Progress', data: { chunkLength: 40 } },
			{ event: 'Progress', data: { chunkLength: 60 } },
			{ event: 'Finished' }
		]);
		const reports: UpdateProgress[] = [];
		await port.install((progress) => reports.push(progress));
		expect(reports).toEqual([
			{ downloaded_bytes: 7, total_bytes: null },
			{ downloaded_bytes: 0, total_bytes: 100 },
			{ downloaded_bytes: 40, total_bytes: 100 },
			{ downloaded_bytes: 100, total_bytes: 100 },
			{ downloaded_bytes: 100, total_bytes: 100 }
		]);

		answer_install([
			{ event: 'Started', data: {} },
			{ event: 'Progress', data: { chunkLength: 3 } }
		]);
		reports.length = 0;
		await port.install((progress) => reports.push(progress));
		expect(reports).toEqual([
			{ downloaded_bytes: 0, total_bytes: null },
			{ downloaded_bytes: 3, total_bytes: null }
		]);
	});

	it('relaunches through the process service', async () => {
		await create_update_port().relaunch();
		expect(bridge.calls.map((call) => [call.command, call.payload])).toEqual([['plugin:process|restart', {}]]);
	});
});
