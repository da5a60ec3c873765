// A whole Settings window over the fake bridge: its real ports, services, actions and reactors,
// with the back end's settings, vaults and navigation target kept here.
import { create_settings_window_ports } from '../app/ports';
import { create_settings_window_app } from '../app/settings_window_app';
import type { SettingsTarget } from '../workspace/workspace_port';
import { install_fake_bridge, type FakeBridge } from './fake_bridge';

export interface SettingsWindowFixtureInput {
	global?: Record<string, unknown>;
	vaults?: { id: string; name: string; path?: string; is_available?: boolean; is_scratch?: boolean }[];
	vault_settings?: Record<string, Record<string, unknown>>;
	target?: SettingsTarget | null;
}

export function settings_window_fixture(input: SettingsWindowFixtureInput = {}) {
	const bridge: FakeBridge = install_fake_bridge('settings');
	const global: Record<string, unknown> = { ...(input.global ?? {}) };
	const vault_settings: Record<string, Record<string, unknown>> = structuredClone(input.vault_settings ?? {});
	let target: SettingsTarget | null = input.target ?? null;
	const pick = (map: Record<string, unknown>, keys: string[]) =>
		Object.fromEntries(keys.filter((key) => key in map).map((key) => [key, map[key]]));

	bridge.answer('get_settings', (payload) => pick(global, (payload as { keys: string[] }).keys));
	bridge.answer('get_setting', (payload) => global[(payload as { key: string }).key] ?? null);
	bridge.answer('set_settings', (payload) => {
		Object.assign(global, (payload as { entries: object }).entries);
		return null;
	});
	bridge.answer('get_vault_settings', (payload) => {
		const { vaultId, keys } = payload as { vaultId: string; keys: string[] };
		return pick(vault_settings[vaultId] ?? {}, keys);
	});
	bridge.answer('set_vault_settings', (payload) => {
		const { vaultId, entries } = payload as { vaultId: string; entries: object };
		vault_settings[vaultId] = { ...(vault_settings[vaultId] ?? {}), ...entries };
		return null;
	});
	bridge.answer('list_vaults', () =>
		(input.vaults ?? []).map((vault) => ({
			path: `/vaults/${vault.id}`,
			created_at: null,
			last_opened_at: null,
			note_count: null,
			is_available: true,
			...vault
		}))
	);
	bridge.answer('take_settings_target', () => {
		const taken = target;
		target = null;
		return taken;
	});

	const app = create_settings_window_app({ ports: create_settings_window_ports(), now_ms: () => 0 });
	const commands = (name: string) => bridge.calls.filter((call) => call.command === name);
	return {
		app,
		bridge,
		global,
		vault_settings,
		commands,
		set_target: (next: SettingsTarget | null) => (target = next),
		run: (id: string, ...args: unknown[]) => app.action_registry.execute(id, ...args),
		destroy: () => {
			app.destroy();
			bridge.uninstall();
		}
	};
}

export type SettingsWindowFixture = ReturnType<typeof settings_window_fixture>;
