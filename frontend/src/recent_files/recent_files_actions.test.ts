// @vitest-environment node
import { describe, expect, it, vi } from 'vitest';
import { ActionRegistry } from '../core/action_registry';
import { ACTION_IDS } from '../core/action_ids';
import { register_recent_files_actions } from './recent_files_actions';

describe('recent files actions', () => {
	function actions() {
		const registry = new ActionRegistry();
		const recent_files = { filter: vi.fn(async () => {}), cancel_filter: vi.fn() };
		const opened: unknown[] = [];
		registry.register({ id: ACTION_IDS.note_open_absolute, label: 'Open', execute: (path) => void opened.push(path) });
		register_recent_files_actions({ registry, services: { recent_files } });
		return { registry, recent_files, opened };
	}

	it('opens a recent file by its absolute path and ignores anything else', async () => {
		const { registry, opened } = actions();
		await registry.execute(ACTION_IDS.recent_files_open, '/v/a.md');
		await registry.execute(ACTION_IDS.recent_files_open, '');
		await registry.execute(ACTION_IDS.recent_files_open, 3);
		expect(opened).toEqual(['/v/a.md']);
	});

	it('filters with a query and cancels the filter for a blank one or none', async () => {
		const { registry, recent_files } = actions();
		await registry.execute(ACTION_IDS.recent_files_filter, 'plan');
		await registry.execute(ACTION_IDS.recent_files_filter, '  ');
		await registry.execute(ACTION_IDS.recent_files_filter, null);
		await registry.execute(ACTION_IDS.recent_files_clear_filter);
		expect(recent_files.filter.mock.calls).toEqual([['plan']]);
		expect(recent_files.cancel_filter).toHaveBeenCalledTimes(3);
	});
});
