/** What the back end's vault watcher reports of one path; paths are vault-relative. */
export type VaultFsEvent =
	| { type: 'note_changed_externally' | 'note_added' | 'note_removed'; vault_id: string; note_path: string }
	| { type: 'asset_changed'; vault_id: string; asset_path: string }
	/** A folder appeared or went away; a changed subtree; a walk after the kernel dropped events. */
	| { type: 'folder_added' | 'folder_removed' | 'tree_changed'; vault_id: string; folder_path: string }
	| { type: 'vault_resynced'; vault_id: string };

export const VAULT_FS_EVENT = 'vault_fs_event';
