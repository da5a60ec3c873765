// Vault records for tests.
import type { Vault } from '../vault/vault_types';

const DAY_MS = 24 * 60 * 60 * 1000;
export const NOW_MS = 1_700_000_000_000;

export function test_vault(id: string, overrides: Partial<Vault> = {}): Vault {
	return {
		id,
		path: `/home/me/${id}`,
		name: id,
		created_at: NOW_MS - 30 * DAY_MS,
		last_opened_at: NOW_MS - DAY_MS,
		note_count: 3,
		is_available: true,
		is_scratch: false,
		...overrides
	};
}

export const days_ago = (days: number) => NOW_MS - days * DAY_MS;
