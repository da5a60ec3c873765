import { describe, expect, it } from 'vitest';
import { ACTION_IDS } from '../core/action_ids';
import { module_context, settings_fixture } from '../testing/window_fixture';
import { register_help_actions } from './help_actions';
import { register_ui_actions } from './ui_actions';
import { register_zoom_actions } from './zoom_actions';

describe('ui and help actions', () => {
	it('toggle a sidebar view shut and open again, ignoring names that are no view', async () => {
		const { registry, stores } = module_context([register_ui_actions]);
		const ui = stores.ui;
		await registry.execute(ACTION_IDS.ui_toggle_sidebar_view, 'outline');
		expect([ui.sidebar_open, ui.sidebar_view]).toEqual([true, 'outline']);
		await registry.execute(ACTION_IDS.ui_toggle_outline);
		expect([ui.sidebar_open, ui.sidebar_view]).toEqual([false, 'outline']);
		await registry.execute(ACTION_IDS.ui_toggle_sidebar_view, 'outline');
		expect(ui.sidebar_open).toBe(true);
		await registry.execute(ACTION_IDS.ui_toggle_sidebar_view, ' starred ');
		expect(ui.sidebar_view).toBe('starred');
		await registry.execute(ACTION_IDS.ui_toggle_sidebar_view, 'graph');
		expect([ui.sidebar_open, ui.sidebar_view]).toEqual([true, 'starred']);
	});

	it('ignore arguments of the wrong kind', async () => {
		const { registry, stores } = module_context([register_ui_actions]);
		const ui = stores.ui;
		for (const [width, expected] of [
			[55, 40],
			[3, 10],
			[22.5, 22.5],
			['30', 22.5]
		] as const) {
			await registry.execute(ACTION_IDS.ui_set_sidebar_width, width);
			expect(ui.sidebar_width).toBe(expected);
		}
		await registry.execute(ACTION_IDS.ui_set_window_fullscreen, 'yes');
		expect(ui.window_fullscreen).toBe(false);
		await registry.execute(ACTION_IDS.ui_set_window_fullscreen, true);
		expect(ui.window_fullscreen).toBe(true);
		await registry.execute(ACTION_IDS.ui_select_folder, 7);
		expect(ui.selected_folder_path).toBe('');
		await registry.execute(ACTION_IDS.ui_select_folder, 'docs');
		expect(ui.selected_folder_path).toBe('docs');
	});

	it('open and close the dashboard and the help overlay', async () => {
		const { registry, stores } = module_context([register_ui_actions, register_help_actions]);
		await registry.execute(ACTION_IDS.ui_open_vault_dashboard);
		await registry.execute(ACTION_IDS.help_open);
		expect([stores.ui.vault_dashboard.open, stores.ui.help_dialog.open]).toEqual([true, true]);
		await registry.execute(ACTION_IDS.ui_close_vault_dashboard);
		await registry.execute(ACTION_IDS.help_close);
		expect([stores.ui.vault_dashboard.open, stores.ui.help_dialog.open]).toEqual([false, false]);
	});
});

describe('zoom actions', () => {
	function zoom_context(zoom_percent: number, loaded = true) {
		const settings = { ...settings_fixture({ zoom_percent }), loaded };
		const context = module_context([register_zoom_actions], { settings });
		const set_calls: unknown[] = [];
		context.registry.register({
			id: ACTION_IDS.settings_set,
			label: 'Change Setting',
			execute: (change) => {
				set_calls.push(change);
			}
		});
		return { registry: context.registry, set_calls };
	}

	it.each([
		[ACTION_IDS.zoom_in, 100, 110],
		[ACTION_IDS.zoom_in, 95, 100],
		[ACTION_IDS.zoom_out, 100, 90],
		[ACTION_IDS.zoom_out, 60, 50],
		[ACTION_IDS.zoom_reset, 175, 100],
		[ACTION_IDS.zoom_in, 300, null],
		[ACTION_IDS.zoom_out, 50, null],
		[ACTION_IDS.zoom_reset, 100, null]
	])('%s from %i sets %j', async (id, current, target) => {
		const { registry, set_calls } = zoom_context(current);
		await registry.execute(id);
		expect(set_calls).toEqual(target === null ? [] : [{ key: 'zoom_percent', value: target }]);
	});

	it('does nothing before the settings are loaded or without a settings store', async () => {
		const { registry, set_calls } = zoom_context(100, false);
		await registry.execute(ACTION_IDS.zoom_in);
		expect(set_calls).toEqual([]);
		const bare = module_context([register_zoom_actions]);
		await expect(bare.registry.execute(ACTION_IDS.zoom_in)).resolves.toBeUndefined();
	});
});
