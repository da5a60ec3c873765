// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { ACTION_IDS } from './action_ids';

describe('ACTION_IDS', () => {
	const entries = Object.entries(ACTION_IDS);

	it('keys every id by its dots turned into underscores, without duplicates', () => {
		for (const [key, id] of entries) expect(key).toBe(id.replaceAll('.', '_'));
		expect(new Set(Object.values(ACTION_IDS)).size).toBe(entries.length);
		for (const id of Object.values(ACTION_IDS)) expect(id).toMatch(/^[a-z_]+(\.[a-z_]+){1,2}$/);
	});

	it('holds every group with its size', () => {
		const sizes: Record<string, number> = {};
		for (const id of Object.values(ACTION_IDS)) {
			const group = id.split('.')[0];
			sizes[group] = (sizes[group] ?? 0) + 1;
		}
		expect(sizes).toEqual({
			app: 10,
			editor: 1,
			note: 26,
			vault: 11,
			folder: 19,
			filetree: 10,
			recent_files: 3,
			shell: 3,
			outline: 1,
			ui: 8,
			help: 2,
			settings: 7,
			settings_window: 14,
			omnibar: 7,
			find_in_file: 6,
			zoom: 3,
			window: 3,
			tab: 23,
			theme: 8,
			hotkey: 7,
			update: 3
		});
		expect(entries).toHaveLength(175);
	});
});
