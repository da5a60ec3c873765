import type { Vault } from './vault_types';

/**
 * Pinned vaults first, in pin order; then the others, most recently opened first (a vault never
 * stamped counts as opened at 0). Stable, and never reorders the list it is given.
 */
export function sort_recent_vaults(vaults: readonly Vault[], pinned: readonly string[]): Vault[] {
	const pin_index = new Map(pinned.map((id, index) => [id, index]));
	return [...vaults].sort((a, b) => {
		const a_pin = pin_index.get(a.id);
		const b_pin = pin_index.get(b.id);
		if (a_pin !== undefined && b_pin !== undefined) return a_pin - b_pin;
		if (a_pin !== undefined) return -1;
		if (b_pin !== undefined) return 1;
		return (b.last_opened_at ?? 0) - (a.last_opened_at ?? 0);
	});
}

/** The window's open vault or folder root, and the known and pinned vaults. */
export class OpenVaultStore {
	vault = $state<Vault | null>(null);
	is_file_root = $state(false);
	recent_vaults = $state<Vault[]>([]);
	pinned_vault_ids = $state<string[]>([]);
	/** Bumped whenever the open root changes or is refreshed; late answers for another one are dropped. */
	generation = $state(0);

	clear(): void {
		this.vault = null;
		this.is_file_root = false;
		this.generation += 1;
	}

	set_vault(vault: Vault): void {
		this.vault = vault;
		this.is_file_root = false;
		this.generation += 1;
	}

	set_file_root(root: Vault): void {
		this.vault = root;
		this.is_file_root = true;
		this.generation += 1;
	}

	set_recent_vaults(vaults: readonly Vault[]): void {
		const listed = new Set(vaults.map((vault) => vault.id));
		this.pinned_vault_ids = this.pinned_vault_ids.filter((id) => listed.has(id));
		this.recent_vaults = sort_recent_vaults(vaults, this.pinned_vault_ids);
	}

	set_pinned_vault_ids(ids: readonly string[]): void {
		const listed = new Set(this.recent_vaults.map((vault) => vault.id));
		this.pinned_vault_ids = [...new Set(ids)].filter((id) => listed.has(id));
		this.recent_vaults = sort_recent_vaults(this.recent_vaults, this.pinned_vault_ids);
	}

	toggle_pinned_vault(id: string): void {
		this.pinned_vault_ids = this.pinned_vault_ids.includes(id)
			? this.pinned_vault_ids.filter((pinned) => pinned !== id)
			: [...this.pinned_vault_ids, id];
		this.recent_vaults = sort_recent_vaults(this.recent_vaults, this.pinned_vault_ids);
	}

	set_vault_availability(id: string, is_available: boolean): void {
		this.recent_vaults = this.recent_vaults.map((vault) => (vault.id === id ? { ...vault, is_available } : vault));
		if (this.vault?.id === id) {
			this.vault = { ...this.vault, is_available };
			this.generation += 1;
		}
	}

	get_pinned_vault_id_by_slot(slot: number): string | null {
		if (slot < 0) return null;
		return this.pinned_vault_ids[slot] ?? null;
	}

	bump_generation(): void {
		this.generation += 1;
	}

	reset(): void {
		this.vault = null;
		this.is_file_root = false;
		this.recent_vaults = [];
		this.pinned_vault_ids = [];
		this.generation += 1;
	}
}
