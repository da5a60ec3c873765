// A real document-window graph for component tests, with a settings store whose vault settings and
// key bindings the test sets directly, and a registry whose executions are recorded instead of run.
import { vi } from 'vitest';
import { create_document_window_app, type AppRecord } from '../app/composition_root';
import { create_document_window_ports } from '../app/ports';
import type { ActionId } from '../core/action_ids';
import type { HotkeysConfig } from '../hotkeys';
import { FakeSettingsBackend } from './fake_settings_backend';
import { register_stand_ins } from './window_fixture';
import type { OpenVaultStore } from '../vault/vault_store.svelte';
import type { Vault } from '../vault/vault_types';

export class FakeSettingsStore {
	vault = $state({ show_hidden_files: false, show_non_markdown_folders: false });
	hotkeys_config = $state<HotkeysConfig>({ bindings: [] });
	global = $state({ zoom_percent: 100 });
}

export interface TestApp {
	app: AppRecord;
	vault: OpenVaultStore;
	settings: FakeSettingsStore;
	/** Every execution as [id, ...args]. */
	executed: () => unknown[][];
	/** Forgets the executions so far (those of mounting, say). */
	forget_executed: () => void;
}

export const TEST_ROOT: Vault = {
	id: 'a'.repeat(64),
	name: 'Work',
	path: '/home/me/Work',
	created_at: 1_600_000_000_000,
	last_opened_at: 1_699_999_000_000,
	note_count: 12,
	is_available: true,
	is_scratch: false
};

/**
 * `stand_ins`: ids of actions the window does not have, registered as actions that do nothing so
 * that the controls which run them are enabled.
 */
export function create_test_app({
	run_actions = false,
	stand_ins = []
}: { run_actions?: boolean; stand_ins?: readonly ActionId[] } = {}): TestApp {
	// Vault settings in memory: the stars an opened vault writes back, and the write its window
	// makes when it is torn down, land here instead of failing outside the shell after the test.
	const ports = { ...create_document_window_ports(), vault_settings: new FakeSettingsBackend().vault_settings_port() };
	const app = create_document_window_app({
		ports,
		now_ms: () => 1_700_000_000_000,
		default_mount_config: { reset_app_state: false, bootstrap_default_vault_path: null }
	});
	const vault = app.stores.vault;
	const settings = new FakeSettingsStore();
	Object.assign(app.stores, { settings });
	register_stand_ins(app.action_registry, stand_ins);
	const execute = vi.spyOn(app.action_registry, 'execute');
	if (!run_actions) execute.mockResolvedValue(undefined);
	return {
		app,
		vault,
		settings,
		executed: () => execute.mock.calls.map((call) => [...call]),
		forget_executed: () => execute.mockClear()
	};
}
