// The user's operations on documents: create, open (tree, wiki link, path, the open dialog), save
// and save-as, rename and delete with their dialogs, copying and starring. Each keeps the tabs,
// the file tree and the recent files in step with what the note service did.
import { toast } from 'svelte-sonner';
import { is_absolute_path } from '$shared/paths';
import { with_system_dialog } from '$shared/system_dialog';
import { ACTION_IDS } from '../core/action_ids';
import { keep_open_note_in_tab, open_new_draft } from './document_tabs';
import type { NoteActionsInput } from './note_actions_input';
import { register_note_delete_actions, register_note_rename_actions } from './note_rename_delete_actions';
import { register_note_save_actions } from './note_save_actions';
import type { OpenResult } from './note_service';

export { tab_title_of } from './document_tabs';
export { rename_target } from './note_rename_delete_actions';

export const DOCUMENT_GONE_MESSAGE = 'Document no longer exists';
export const LINK_OUTSIDE_VAULT_MESSAGE = 'Cannot link outside the vault';

function open_argument(value: unknown): { note_path: string; cleanup_if_missing: boolean } | null {
	if (typeof value === 'string') return { note_path: value, cleanup_if_missing: false };
	if (typeof value !== 'object' || value === null) return null;
	const { note_path, cleanup_if_missing } = value as { note_path?: unknown; cleanup_if_missing?: unknown };
	return typeof note_path === 'string' ? { note_path, cleanup_if_missing: cleanup_if_missing === true } : null;
}

/** Creating a note, and opening one: from the tree or the palette, by wiki link, by path, by dialog. */
function register_note_open_actions(input: NoteActionsInput): void {
	const { registry, ui, vault_store, tab_store, note_service } = input;
	const has_vault = () => vault_store.vault !== null;

	const open_in_tab = async (path: string, cleanup_if_missing: boolean): Promise<OpenResult> => {
		const existing = tab_store.find_tab_by_path(path);
		if (existing !== null) {
			if (tab_store.active_tab?.id !== existing.id) {
				await input.settle_active_tab();
				tab_store.activate_tab(existing.id);
			}
		} else {
			await input.settle_active_tab();
		}
		const result = await note_service.open_note(path, false, { cleanup_if_missing });
		if (result.status === 'opened') {
			if (existing === null) keep_open_note_in_tab(input, path);
			if (result.selected_folder_path !== null) ui.set_selected_folder_path(result.selected_folder_path);
		} else if (result.status === 'not_found') {
			void input.recent_files.forget(path);
			toast.error(DOCUMENT_GONE_MESSAGE);
		}
		return result;
	};

	registry.register({
		id: ACTION_IDS.note_create,
		label: 'Create Note',
		when: has_vault,
		execute: async () => {
			await input.settle_active_tab();
			open_new_draft(input);
		}
	});

	registry.register({
		id: ACTION_IDS.note_open,
		label: 'Open Note',
		when: has_vault,
		execute: async (value) => {
			const argument = open_argument(value);
			if (argument !== null) await open_in_tab(argument.note_path, argument.cleanup_if_missing);
		}
	});

	registry.register({
		id: ACTION_IDS.note_open_wiki_link,
		label: 'Open Wiki Link',
		when: has_vault,
		execute: async (value) => {
			if (typeof value !== 'object' || value === null) return;
			const { raw_path, base_note_path } = value as { raw_path?: unknown; base_note_path?: unknown };
			if (typeof raw_path !== 'string' || typeof base_note_path !== 'string') return;
			const target = await note_service.resolve_wiki_link(base_note_path, raw_path);
			if (target === null) {
				toast.error(LINK_OUTSIDE_VAULT_MESSAGE);
				return;
			}
			await input.settle_active_tab();
			const result = await note_service.open_wiki_link(target);
			if (result.status === 'failed') {
				toast.error(result.error);
				return;
			}
			if (result.status !== 'opened') return;
			keep_open_note_in_tab(input, target);
			if (result.selected_folder_path !== null) {
				ui.set_selected_folder_path(result.selected_folder_path);
				input.reload_folder(result.selected_folder_path);
			}
		}
	});

	registry.register({
		id: ACTION_IDS.note_open_absolute,
		label: 'Open File by Path',
		execute: async (value) => {
			if (typeof value !== 'string') return;
			const path = value.trim();
			if (path === '') return;
			const vault = vault_store.vault;
			if (vault === null) {
				await registry.execute(ACTION_IDS.app_mount_file_root, path);
				return;
			}
			// The back end decides membership on the file's canonical path, links resolved.
			const resolved = await input.workspace.resolve_file(path);
			if (resolved.status === 'resolved' && resolved.file.root_id === vault.id) {
				await registry.execute(ACTION_IDS.note_open, { note_path: resolved.file.note_path, cleanup_if_missing: true });
				return;
			}
			const handed = await input.workspace.open_paths([path]);
			if (handed.status === 'failed') toast.error(handed.error);
		}
	});

	registry.register({
		id: ACTION_IDS.note_open_external,
		label: 'Open File',
		shortcut: 'CmdOrCtrl+O',
		execute: async () => {
			const path = await with_system_dialog(ui, () => note_service.choose_note_path_to_open());
			if (path !== null) await registry.execute(ACTION_IDS.note_open_absolute, path);
		}
	});
}

/** Copying the open note's Markdown and starring a note. */
function register_note_copy_and_star_actions(input: NoteActionsInput): void {
	const { registry } = input;

	registry.register({
		id: ACTION_IDS.note_copy_markdown,
		label: 'Copy Markdown',
		execute: () => input.clipboard.copy_open_note_markdown()
	});

	registry.register({
		id: ACTION_IDS.note_toggle_star,
		label: 'Toggle Star',
		execute: (value) => {
			const path = typeof value === 'string' ? value : (value as { path?: unknown } | null)?.path;
			if (typeof path === 'string' && !is_absolute_path(path)) input.notes.toggle_star_path(path);
		}
	});
}

export function register_note_actions(input: NoteActionsInput): void {
	register_note_open_actions(input);
	register_note_save_actions(input);
	register_note_delete_actions(input);
	register_note_rename_actions(input);
	register_note_copy_and_star_actions(input);
}
