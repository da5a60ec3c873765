import { describe, expect, it, vi } from 'vitest';
import { ActionRegistry } from '../core/action_registry';
import { closed_change_vault } from '../core/ui_dialogs';
import { DEFAULT_UI_LAYOUT, type UiLayout } from '../core/ui_layout';
import { UiStore } from '../core/ui_store.svelte';
import { serialize_settings_writes, serialize_vault_settings_writes } from '../settings/settings_ports';
import { VAULT_SETTING_DEFAULTS } from '../settings/settings_schema';
import { SettingsService } from '../settings/settings_service';
import { AppSettingsStore } from '../settings/settings_store.svelte';
import { FakeSettingsBackend } from '../testing/fake_settings_backend';
import { apply_root_ui_layout, enter_opened_vault, type VaultWindowContext } from './enter_opened_vault';
import { test_vault } from '../testing/vault_fixtures';
import { OpenVaultStore } from './vault_store.svelte';

const work = test_vault('work');
const home = test_vault('home');

const layout = (sidebar_view: UiLayout['sidebar_view'], sidebar_width: number): UiLayout => ({
	sidebar_open: sidebar_view !== 'starred',
	sidebar_view,
	sidebar_width
});

/** A window's graph as the steps after an open see it, over settings files in memory. */
function window_graph(backend = new FakeSettingsBackend()) {
	const events: string[] = [];
	const settings = new AppSettingsStore();
	const service = new SettingsService(
		serialize_settings_writes(backend.settings_port()),
		serialize_vault_settings_writes(backend.vault_settings_port()),
		{ list_vaults: async () => [] }
	);
	const registry = new ActionRegistry();
	registry.register({
		id: 'folder.refresh_tree',
		label: 'Refresh File Tree',
		execute: () => {
			events.push('refresh tree');
		}
	});
	const context: VaultWindowContext = {
		registry,
		stores: { ui: new UiStore(), vault: new OpenVaultStore(), settings },
		services: {
			workspace: {
				claim_root_window: vi.fn(async (root) => {
					events.push(`claim ${root.root_id}; settings of ${settings.vault_id}`);
					return true;
				}),
				release_root_window: vi.fn(async () => {
					events.push('release');
				})
			},
			settings: service
		}
	};
	return { context, backend, events, ui: context.stores.ui, settings };
}

describe('enter_opened_vault', () => {
	it("puts the vault's settings into the store before it claims the root", async () => {
		const { context, events, settings } = window_graph();
		context.stores.vault.set_vault(work);
		await enter_opened_vault(context, { ...VAULT_SETTING_DEFAULTS, show_hidden_files: true });
		expect(settings.vault_id).toBe('work');
		expect(settings.vault).toEqual({ ...VAULT_SETTING_DEFAULTS, show_hidden_files: true });
		expect(events).toEqual(['claim work; settings of work', 'refresh tree']);
	});

	it("replaces the previous vault's settings, with the defaults when the open brought none", async () => {
		const { context, settings } = window_graph();
		settings.set_vault('home', { ...VAULT_SETTING_DEFAULTS, attachment_folder: 'files', show_hidden_files: true });
		context.stores.vault.set_vault(work);
		await enter_opened_vault(context, null);
		expect(settings.vault_id).toBe('work');
		expect(settings.vault).toEqual(VAULT_SETTING_DEFAULTS);
	});

	it('closes the vault dialogs and restores the sidebar remembered for the root', async () => {
		const { context, backend, ui } = window_graph();
		backend.global.ui_layout = { work: layout('outline', 28), default: layout('dashboard', 12) };
		ui.change_vault = { ...closed_change_vault(), open: true, is_loading: true };
		context.stores.vault.set_vault(work);
		await enter_opened_vault(context, { ...VAULT_SETTING_DEFAULTS });
		expect(ui.change_vault).toEqual(closed_change_vault());
		expect(ui.ui_layout).toEqual(layout('outline', 28));
	});
});

describe('apply_root_ui_layout', () => {
	const memory = { work: layout('outline', 28), default: layout('starred', 12) };

	it.each([
		['the root with its own entry', work, memory, layout('outline', 28)],
		['a root without one: the layout saved last', home, memory, layout('starred', 12)],
		['no root: the layout saved last', null, memory, layout('starred', 12)],
		['nothing remembered', work, undefined, { ...DEFAULT_UI_LAYOUT }],
		['an unreadable memory', work, 'not a memory', { ...DEFAULT_UI_LAYOUT }]
	])('%s', async (_name, open, stored, expected) => {
		const { context, backend, ui } = window_graph();
		if (stored !== undefined) backend.global.ui_layout = stored;
		if (open !== null) context.stores.vault.set_vault(open);
		ui.apply_ui_layout(layout('dashboard', 33));
		await apply_root_ui_layout(context);
		expect(ui.ui_layout).toEqual(expected);
		expect(backend.reads).toEqual([{ scope: 'global', keys: ['ui_layout'] }]);
	});

	it('keeps the window going with the default layout when the memory cannot be read', async () => {
		vi.spyOn(console, 'error').mockImplementation(() => {});
		const { context, backend, ui } = window_graph();
		backend.fail_reads = 'settings file is corrupt';
		context.stores.vault.set_vault(work);
		ui.apply_ui_layout(layout('dashboard', 33));
		await apply_root_ui_layout(context);
		expect(ui.ui_layout).toEqual(DEFAULT_UI_LAYOUT);
		vi.restoreAllMocks();
	});
});
