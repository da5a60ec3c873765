import { describe, expect, it } from 'vitest';
import { days_ago, test_vault } from '../testing/vault_fixtures';
import { OpenVaultStore, sort_recent_vaults } from './vault_store.svelte';

const ids = (store: OpenVaultStore) => store.recent_vaults.map((vault) => vault.id);

describe('sort_recent_vaults', () => {
	it('puts pins first in pin order, then the most recently opened, never-stamped last', () => {
		const vaults = [
			test_vault('a', { last_opened_at: days_ago(1) }),
			test_vault('b', { last_opened_at: days_ago(7) }),
			test_vault('c', { last_opened_at: days_ago(0) }),
			test_vault('d', { last_opened_at: null }),
			test_vault('e', { last_opened_at: days_ago(3) })
		];
		expect(sort_recent_vaults(vaults, ['b', 'a']).map((vault) => vault.id)).toEqual(['b', 'a', 'c', 'e', 'd']);
		expect(vaults.map((vault) => vault.id)).toEqual(['a', 'b', 'c', 'd', 'e']);
	});

	it('keeps the given order of vaults opened at the same time', () => {
		const vaults = ['x', 'y', 'z'].map((id) => test_vault(id, { last_opened_at: days_ago(2) }));
		expect(sort_recent_vaults(vaults, []).map((vault) => vault.id)).toEqual(['x', 'y', 'z']);
	});
});

describe('OpenVaultStore', () => {
	it('keeps only listed, distinct pins and re-sorts with them', () => {
		const store = new OpenVaultStore();
		store.set_recent_vaults([test_vault('a', { last_opened_at: days_ago(5) }), test_vault('b')]);
		store.set_pinned_vault_ids(['a', 'a', 'x']);
		expect(store.pinned_vault_ids).toEqual(['a']);
		expect(ids(store)).toEqual(['a', 'b']);

		store.toggle_pinned_vault('b');
		expect(store.pinned_vault_ids).toEqual(['a', 'b']);
		store.toggle_pinned_vault('a');
		expect(store.pinned_vault_ids).toEqual(['b']);
		expect(ids(store)).toEqual(['b', 'a']);
	});

	it('drops the pins of vaults that left the list', () => {
		const store = new OpenVaultStore();
		store.set_recent_vaults([test_vault('a'), test_vault('b')]);
		store.set_pinned_vault_ids(['b', 'a']);
		store.set_recent_vaults([test_vault('a')]);
		expect(store.pinned_vault_ids).toEqual(['a']);
	});

	it('bumps the generation on every change of the open root and marks availability', () => {
		const store = new OpenVaultStore();
		const a = test_vault('a');
		store.set_recent_vaults([a, test_vault('b')]);
		store.set_vault(a);
		expect([store.vault?.id, store.is_file_root, store.generation]).toEqual(['a', false, 1]);

		store.set_vault_availability('a', false);
		expect(store.vault?.is_available).toBe(false);
		expect(store.recent_vaults.find((vault) => vault.id === 'a')?.is_available).toBe(false);
		expect(store.generation).toBe(2);

		// Another vault's flag leaves the open root and its generation alone.
		store.set_vault_availability('b', false);
		expect(store.generation).toBe(2);

		store.set_file_root(test_vault('f', { note_count: null }));
		expect([store.is_file_root, store.generation]).toEqual([true, 3]);
		store.clear();
		expect([store.vault, store.is_file_root, store.generation]).toEqual([null, false, 4]);
		store.reset();
		expect([store.recent_vaults, store.pinned_vault_ids, store.generation]).toEqual([[], [], 5]);
	});

	it.each([
		[-1, null],
		[0, 'p'],
		[1, 'q'],
		[2, null]
	])('pinned slot %i is %s', (slot, expected) => {
		const store = new OpenVaultStore();
		store.set_recent_vaults([test_vault('p'), test_vault('q')]);
		store.set_pinned_vault_ids(['p', 'q']);
		expect(store.get_pinned_vault_id_by_slot(slot)).toBe(expected);
	});
});
