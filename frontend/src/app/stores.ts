import { OpStore } from '../core/op_store.svelte';
import { UiStore } from '../core/ui_store.svelte';
import { EditorStore } from '../editor/editor_store.svelte';
import { NotesStore } from '../notes/notes_store.svelte';
import { OutlineStore } from '../outline/outline_store.svelte';
import { RecentFilesStore } from '../recent_files/recent_files_store.svelte';
import { SearchStore } from '../search/search_store.svelte';
import { AppSettingsStore } from '../settings/settings_store.svelte';
import { SessionStore } from '../tabs/session_store.svelte';
import { TabStore } from '../tabs/tab_store.svelte';
import { OpenVaultStore } from '../vault/vault_store.svelte';

/** The stores of a document window, each new and empty. */
export function create_stores() {
	return {
		vault: new OpenVaultStore(),
		notes: new NotesStore(),
		ui: new UiStore(),
		settings: new AppSettingsStore(),
		op: new OpStore(),
		editor: new EditorStore(),
		outline: new OutlineStore(),
		search: new SearchStore(),
		recent_files: new RecentFilesStore(),
		tab: new TabStore(),
		session: new SessionStore()
	};
}

export type Stores = ReturnType<typeof create_stores>;
