// The folder side of one document window over a fake vault: real stores, the real folder
// service and actions, spies for the open documents, the recent files and the watcher.
import { vi } from 'vitest';
import { ActionRegistry } from '../core/action_registry';
import { OpStore } from '../core/op_store.svelte';
import { UiStore } from '../core/ui_store.svelte';
import { OpenVaultStore } from '../vault/vault_store.svelte';
import { test_vault } from './vault_fixtures';
import { register_folder_actions } from '../notes/folder_actions';
import { FolderService } from '../notes/folder_service';
import { NotesStore } from '../notes/notes_store.svelte';
import { NO_OPEN_DOCUMENTS, type OpenDocuments, type OpenNoteState } from '../notes/open_documents';
import { FakeVault, fake_notes_port } from './fake_notes_port';

export function folder_window(paths: string[] = [], options: { open_note?: OpenNoteState | null } = {}) {
	const fake_vault = new FakeVault('v1', paths);
	const port = fake_notes_port(fake_vault);
	const vault_store = new OpenVaultStore();
	vault_store.set_vault(test_vault('v1'));
	const notes_store = new NotesStore();
	const ui = new UiStore();
	const op_store = new OpStore();
	let open_note = options.open_note ?? null;
	const documents = {
		...NO_OPEN_DOCUMENTS,
		open_note: vi.fn(() => open_note),
		rename_open_note: vi.fn((_from: string, to: string) => {
			if (open_note !== null) open_note = { ...open_note, path: to };
		}),
		move_tab: vi.fn(),
		move_tabs_below: vi.fn(),
		replace_open_note_after_folder_delete: vi.fn()
	} satisfies OpenDocuments;
	const recent_files = { rename: vi.fn(), forget: vi.fn() };
	const own_changes = { suppress_next: vi.fn() };
	const folder_service = new FolderService({
		notes_port: port,
		vault_store,
		notes_store,
		documents,
		op_store,
		own_changes,
		now_ms: () => 5_000
	});
	const registry = new ActionRegistry();
	register_folder_actions({
		registry,
		stores: { ui, vault: vault_store, notes: notes_store, op: op_store },
		services: { folder: folder_service, documents, recent_files }
	});
	return {
		fake_vault,
		port,
		vault_store,
		notes_store,
		ui,
		op_store,
		documents,
		recent_files,
		own_changes,
		folder_service,
		registry,
		run: (id: string, ...args: unknown[]) => registry.execute(id, ...args),
		set_open_note: (state: OpenNoteState | null) => {
			open_note = state;
		}
	};
}

export type FolderWindow = ReturnType<typeof folder_window>;
