import { ACTION_IDS } from '../core/action_ids';
import type { ActionRegistry } from '../core/action_registry';
import { closed_change_vault } from '../core/ui_dialogs';
import type { UiStore } from '../core/ui_store.svelte';
import type { WorkspaceService } from '../workspace/workspace_service';
import { VAULT_SETTING_DEFAULTS } from '../settings/settings_schema';
import type { SettingsService } from '../settings/settings_service';
import type { AppSettingsStore } from '../settings/settings_store.svelte';
import { window_root_of } from './vault_service';
import type { OpenVaultStore } from './vault_store.svelte';
import type { OpenedVaultSettings } from './vault_types';

/** What the steps after an open use of the window's graph. */
export interface VaultWindowContext {
	registry: ActionRegistry;
	stores: {
		ui: UiStore;
		vault: OpenVaultStore;
		settings: Pick<AppSettingsStore, 'set_vault'>;
	};
	services: {
		workspace: Pick<WorkspaceService, 'claim_root_window' | 'release_root_window'>;
		settings: Pick<SettingsService, 'load_ui_layout'>;
		/** A window without documents has no tabs or session to carry over. */
		root_documents?: WindowRootDocuments;
	};
}

/** What a change of root does to the window's tabs and its session. */
export interface WindowRootDocuments {
	/** The documents of the previous root go; nothing is saved for the new one before its claim is answered. */
	leave_root(): void;
	/** Whether this window keeps the root's session, as the back end answered the claim. */
	claim_session(owns: boolean): void;
	/** The tabs of the root the window is about to leave are saved. */
	save_session(): Promise<void>;
	/** The root's stored tabs come back, and a blank draft as the options ask. */
	restore(options: EnterOpenedVaultOptions): Promise<void>;
}

export interface EnterOpenedVaultOptions {
	/** End on an empty untitled document even when the restored session has another one active. */
	ensure_blank_draft?: boolean;
	/** Leave the window without a document when no session was restored (tabs are on their way). */
	skip_blank_draft?: boolean;
}

/**
 * Tells the back end which root this window shows, or that it shows none. The answer settles
 * whether this window owns the root's session.
 */
export async function claim_window_root(context: Pick<VaultWindowContext, 'stores' | 'services'>): Promise<void> {
	const { workspace, root_documents } = context.services;
	root_documents?.leave_root();
	const root = window_root_of(context.stores.vault);
	if (root === null) {
		await workspace.release_root_window();
		return;
	}
	const owns = await workspace.claim_root_window(root);
	// A folder root keeps no session, whatever the back end answers.
	root_documents?.claim_session(owns && !context.stores.vault.is_file_root);
}

/**
 * The sidebar as it was when the open root was last shown; without a root, as it was saved last.
 * Never fails: an unreadable memory gives the default layout.
 */
export async function apply_root_ui_layout(context: Pick<VaultWindowContext, 'stores' | 'services'>): Promise<void> {
	await read_root_ui_layout(context)();
}

/**
 * Starts reading the open root's sidebar layout now, while the window claims its root; the step
 * it returns applies it.
 */
export function read_root_ui_layout(context: Pick<VaultWindowContext, 'stores' | 'services'>): () => Promise<void> {
	const root_id = context.stores.vault.vault?.id ?? null;
	const reading = context.services.settings.load_ui_layout(root_id);
	return async () => context.stores.ui.apply_ui_layout(await reading);
}

/**
 * The steps that end every successful open, in order: UI reset, the vault settings into the
 * settings store, vault dialogs closed, root claimed, the root's sidebar layout, the file tree
 * refreshed, the root's stored tabs restored. The window forgets what belonged to the previous
 * root before it claims the new one, so nothing of the old root is saved under the new.
 */
export async function enter_opened_vault(
	context: VaultWindowContext,
	vault_settings: OpenedVaultSettings,
	options: EnterOpenedVaultOptions = {}
): Promise<void> {
	const { ui, vault, settings } = context.stores;
	ui.reset_for_new_vault();
	settings.set_vault(vault.vault?.id ?? null, { ...(vault_settings ?? VAULT_SETTING_DEFAULTS) });
	ui.change_vault = closed_change_vault();
	const apply_layout = read_root_ui_layout(context);
	await claim_window_root(context);
	await apply_layout();
	await context.registry.execute(ACTION_IDS.folder_refresh_tree);
	await context.services.root_documents?.restore(options);
}

// The app core's names for the same steps.
export const apply_opened_vault = enter_opened_vault;
export const apply_root_layout = apply_root_ui_layout;
export const read_root_layout = read_root_ui_layout;
