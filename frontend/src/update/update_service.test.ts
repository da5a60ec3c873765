import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { OpStore } from '../core/op_store.svelte';
import type { UpdatePort } from './update_port';
import { UpdateService } from './update_service';

function fake_port(overrides: Partial<UpdatePort> = {}): UpdatePort {
	return {
		check: vi.fn(async () => null),
		install: vi.fn(async () => {}),
		relaunch: vi.fn(async () => {}),
		...overrides
	};
}

describe('update service', () => {
	let op: OpStore;
	let console_error: ReturnType<typeof vi.spyOn>;
	beforeEach(() => {
		op = new OpStore();
		console_error = vi.spyOn(console, 'error').mockImplementation(() => {});
	});
	afterEach(() => vi.restoreAllMocks());

	const logged = async () => {
		await new Promise((resolve) => setTimeout(resolve, 0));
		return console_error.mock.calls.map((call: unknown[]) => String(call[0]));
	};

	it('turns the check into statuses and records them', async () => {
		const port = fake_port();
		const service = new UpdateService(port, op, () => 42);
		await expect(service.check_for_update()).resolves.toEqual({ status: 'up_to_date' });
		expect(op.get('update.check').status).toBe('success');

		port.check = vi.fn(async () => ({ version: '0.7.0', notes: null }));
		const pending = service.check_for_update();
		expect(op.get('update.check')).toMatchObject({ status: 'pending', started_at: 42 });
		await expect(pending).resolves.toEqual({ status: 'available', update: { version: '0.7.0', notes: null } });

		port.check = vi.fn(async () => {
			throw 'Could not reach https://updates.example/latest.json: Connection refused';
		});
		await expect(service.check_for_update()).resolves.toEqual({
			status: 'failed',
			error: 'Could not reach https://updates.example/latest.json: Connection refused'
		});
		expect(op.get('update.check')).toMatchObject({
			status: 'error',
			error: 'Could not reach https://updates.example/latest.json: Connection refused'
		});
		expect(await logged()).toEqual([
			'[update_service] Update check failed Could not reach https://updates.example/latest.json: Connection refused'
		]);
	});

	it('passes progress through the install and reports its failure', async () => {
		const port = fake_port({
			install: vi.fn(async (on_progress) => on_progress({ downloaded_bytes: 5, total_bytes: 10 }))
		});
		const service = new UpdateService(port, op, () => 1);
		const progress = vi.fn();
		await expect(service.install_update(progress)).resolves.toEqual({ status: 'installed' });
		expect(progress).toHaveBeenCalledWith({ downloaded_bytes: 5, total_bytes: 10 });
		expect(op.get('update.install').status).toBe('success');

		port.install = vi.fn(async () => {
			throw new Error('No update was found to install');
		});
		await expect(service.install_update(progress)).resolves.toEqual({
			status: 'failed',
			error: 'No update was found to install'
		});
		expect(op.get('update.install').error).toBe('No update was found to install');
		expect(await logged()).toEqual(['[update_service] Update install failed No update was found to install']);
	});

	it('only logs a failed relaunch', async () => {
		const service = new UpdateService(
			fake_port({
				relaunch: vi.fn(async () => {
					throw 'plugin:process|restart not allowed';
				})
			}),
			op,
			() => 1
		);
		await expect(service.relaunch()).resolves.toBeUndefined();
		expect(await logged()).toEqual([
			'[update_service] Relaunch after update failed plugin:process|restart not allowed'
		]);
	});
});
