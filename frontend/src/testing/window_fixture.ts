// A document window's action-module record for tests: the window's own stores and services over
// its real ports (which talk to the fake bridge), with the given modules registered.
import type { ActionId } from '../core/action_ids';
import { ActionRegistry } from '../core/action_registry';
import type { ActionModule, ActionModuleContext, SettingsStoreView } from '../app/app_types';
import { create_document_window_ports } from '../app/ports';
import { create_stores } from '../app/stores';
import { create_document_window_services } from '../app/window_services';
import type { AppSettingsStore } from '../settings/settings_store.svelte';

export const FIXTURE_NOW_MS = 1_000;

export interface SettingsFixture extends SettingsStoreView {
	loaded: boolean;
	global: { zoom_percent: number; confirm_window_close: boolean; show_vault_dashboard_on_open: boolean };
}

export function settings_fixture(overrides: Partial<SettingsFixture['global']> = {}): SettingsFixture {
	return {
		loaded: true,
		global: { zoom_percent: 100, confirm_window_close: false, show_vault_dashboard_on_open: true, ...overrides }
	};
}

/** The store shows the fixture's values; without a fixture it has not loaded. */
function show_settings(store: AppSettingsStore, fixture: SettingsFixture | undefined): void {
	if (fixture === undefined) return;
	store.patch_global(fixture.global);
	if (fixture.loaded) store.mark_loaded();
}

/**
 * Registers an action that does nothing under each of the ids that the window did not register,
 * standing in for the action of a feature the window does not have.
 */
export function register_stand_ins(registry: ActionRegistry, ids: readonly ActionId[]): void {
	for (const id of ids) if (!registry.has(id)) registry.register({ id, label: id, execute: () => {} });
}

export function module_context(
	modules: ActionModule[],
	options: { settings?: SettingsFixture; reset_app_state?: boolean } = {}
): ActionModuleContext {
	const stores = create_stores();
	show_settings(stores.settings, options.settings);
	const registry = new ActionRegistry();
	const services = create_document_window_services({
		ports: create_document_window_ports(),
		stores,
		registry,
		now_ms: () => FIXTURE_NOW_MS
	});
	const context: ActionModuleContext = {
		registry,
		stores,
		services,
		default_mount_config: {
			reset_app_state: options.reset_app_state ?? false,
			bootstrap_default_vault_path: null
		}
	};
	for (const register of modules) register(context);
	return context;
}
