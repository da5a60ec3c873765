// @vitest-environment node
import { describe, expect, it, vi } from 'vitest';
import { ACTION_IDS } from './action_ids';
import { ActionRegistry } from './action_registry';

describe('ActionRegistry', () => {
	it('replaces a registered id in its first place', () => {
		const registry = new ActionRegistry();
		const noop = () => {};
		registry.register({ id: ACTION_IDS.help_open, label: 'Open Help', execute: noop });
		registry.register({ id: ACTION_IDS.help_close, label: 'Close Help', execute: noop });
		registry.register({ id: ACTION_IDS.help_open, label: 'Open Help Again', execute: noop });
		expect(registry.get_all().map((action) => action.label)).toEqual(['Open Help Again', 'Close Help']);
	});

	it('rejects an unknown id without running anything', async () => {
		const registry = new ActionRegistry();
		const execute = vi.fn();
		registry.register({ id: ACTION_IDS.help_open, label: 'Open Help', execute });
		await expect(registry.execute('help.nothing')).rejects.toThrow('Unknown action: help.nothing');
		expect(execute).not.toHaveBeenCalled();
		expect([registry.has(ACTION_IDS.help_open), registry.has('help.nothing')]).toEqual([true, false]);
		expect(registry.is_available('help.nothing')).toBe(false);
	});

	it('skips an unavailable action silently and lists it only among all', async () => {
		const registry = new ActionRegistry();
		const execute = vi.fn();
		let available = false;
		registry.register({ id: ACTION_IDS.zoom_in, label: 'Zoom In', when: () => available, execute });
		registry.register({ id: ACTION_IDS.zoom_out, label: 'Zoom Out', execute: () => {} });
		await expect(registry.execute(ACTION_IDS.zoom_in)).resolves.toBeUndefined();
		expect(execute).not.toHaveBeenCalled();
		expect(registry.get_available().map((action) => action.id)).toEqual([ACTION_IDS.zoom_out]);
		expect(registry.get_all()).toHaveLength(2);
		expect([registry.is_available(ACTION_IDS.zoom_in), registry.is_available(ACTION_IDS.zoom_out)]).toEqual([
			false,
			true
		]);

		available = true;
		expect(registry.is_available(ACTION_IDS.zoom_in)).toBe(true);
		await registry.execute(ACTION_IDS.zoom_in, 'a', 2);
		expect(execute).toHaveBeenCalledWith('a', 2);
	});

	it('waits for the action, drops its result and passes its failure on', async () => {
		const registry = new ActionRegistry();
		let finished = false;
		registry.register({
			id: ACTION_IDS.app_mounted,
			label: 'App Mounted',
			execute: async () => {
				await new Promise((resolve) => setTimeout(resolve, 5));
				finished = true;
				return 'ignored';
			}
		});
		registry.register({
			id: ACTION_IDS.app_new_file,
			label: 'New File',
			execute: () => {
				throw new Error('no vault');
			}
		});
		await expect(registry.execute(ACTION_IDS.app_mounted)).resolves.toBeUndefined();
		expect(finished).toBe(true);
		await expect(registry.execute(ACTION_IDS.app_new_file)).rejects.toThrow('no vault');
	});
});
