import { ACTION_IDS } from '../core/action_ids';
import type { ActionRegistry } from '../core/action_registry';
import type { SettingsStoreView } from './app_types';
// The steps are the allowed values of `zoom_percent`, so the settings schema keeps them.
import { DEFAULT_ZOOM_PERCENT, ZOOM_STEPS } from '../settings/settings_schema';

export type ZoomDirection = 'in' | 'out' | 'reset';

export function zoom_target(direction: ZoomDirection, current: number): number | null {
	if (direction === 'reset') return DEFAULT_ZOOM_PERCENT;
	if (direction === 'in') return ZOOM_STEPS.find((step) => step > current) ?? null;
	return ZOOM_STEPS.findLast((step) => step < current) ?? null;
}

/** Registered in document windows and in the Settings window. */
export function register_zoom_actions({
	registry,
	stores
}: {
	registry: ActionRegistry;
	stores: { settings?: SettingsStoreView };
}): void {
	const zoom = async (direction: ZoomDirection) => {
		const settings = stores.settings;
		// Before the settings load, a step from the default would overwrite the stored zoom.
		if (settings === undefined || !settings.loaded) return;
		const current = settings.global.zoom_percent;
		const target = zoom_target(direction, current);
		if (target === null || target === current) return;
		await registry.execute(ACTION_IDS.settings_set, { key: 'zoom_percent', value: target });
	};

	registry.register({ id: ACTION_IDS.zoom_in, label: 'Zoom In', execute: () => zoom('in') });
	registry.register({ id: ACTION_IDS.zoom_out, label: 'Zoom Out', execute: () => zoom('out') });
	registry.register({ id: ACTION_IDS.zoom_reset, label: 'Reset Zoom', execute: () => zoom('reset') });
}
