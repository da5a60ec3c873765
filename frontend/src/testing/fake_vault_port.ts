// A vault port whose answers the test decides, one call at a time when it needs to.
import { vi } from 'vitest';
import type { VaultPort } from '../vault/vault_port';
import type { Vault } from '../vault/vault_types';

export type FakeVaultPort = { [K in keyof VaultPort]: ReturnType<typeof vi.fn<VaultPort[K]>> };

/** Registers and lists the given vaults like a small registry; every method is a spy to override. */
export function fake_vault_port(known: Vault[] = []): FakeVaultPort {
	const registry = [...known];
	const find = (id: string) => {
		const vault = registry.find((entry) => entry.id === id);
		if (vault === undefined) throw new Error('Desktop shell invoke failed: open_vault_by_id: vault not found');
		return vault;
	};
	return {
		choose_vault: vi.fn<VaultPort['choose_vault']>(async () => null),
		open_vault: vi.fn<VaultPort['open_vault']>(async (path) => {
			const existing = registry.find((entry) => entry.path === path);
			if (existing !== undefined) return existing;
			const id = path.split('/').at(-1) ?? path;
			const vault: Vault = {
				id,
				path,
				name: id,
				created_at: 1,
				last_opened_at: 2,
				note_count: 0,
				is_available: true,
				is_scratch: false
			};
			registry.push(vault);
			return vault;
		}),
		open_scratch_vault: vi.fn<VaultPort['open_scratch_vault']>(async () => {
			const scratch = registry.find((entry) => entry.is_scratch);
			if (scratch === undefined) throw new Error('no scratch vault in this test');
			return scratch;
		}),
		open_vault_by_id: vi.fn<VaultPort['open_vault_by_id']>(async (id) => find(id)),
		list_vaults: vi.fn<VaultPort['list_vaults']>(async () => [...registry]),
		remove_vault: vi.fn<VaultPort['remove_vault']>(async (id) => {
			const index = registry.findIndex((entry) => entry.id === id);
			if (index >= 0) registry.splice(index, 1);
		}),
		remember_last_vault: vi.fn<VaultPort['remember_last_vault']>(async () => {}),
		get_last_vault_id: vi.fn<VaultPort['get_last_vault_id']>(async () => null)
	};
}
