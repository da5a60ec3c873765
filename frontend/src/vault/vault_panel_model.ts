// What the vault panel shows, as plain functions of the store's lists and the panel's own state.
import { relative_time_label } from '$shared/relative_time';
export { clamp_highlight, move_highlight } from '$shared/list_highlight';
import type { Vault } from './vault_types';

/** Rows the launcher shows before "More". */
export const LAUNCHER_VISIBLE_VAULTS = 3;

const NAME_BONUS = 20;

function substring_score(text: string, token: string): number {
	const index = text.indexOf(token);
	return index < 0 ? -1 : 120 + 3 * token.length - index;
}

function subsequence_score(text: string, token: string): number {
	let first = -1;
	let last = -1;
	let matched = 0;
	for (let index = 0; index < text.length && matched < token.length; index += 1) {
		if (text[index] !== token[matched]) continue;
		if (first < 0) first = index;
		last = index;
		matched += 1;
	}
	if (matched < token.length) return -1;
	const span = last - first + 1;
	return 60 + Math.max(0, 2 * token.length - (span - token.length)) - first;
}

/** How well one query token matches a lower-cased text; below 0 when it does not match. */
export function vault_token_score(text: string, token: string): number {
	return Math.max(substring_score(text, token), subsequence_score(text, token));
}

/**
 * The vaults matching every token of the query, best first (ties keep their order). Each token
 * counts with the better of name and path, and a little more when the name matched it best.
 */
export function filter_vaults(vaults: readonly Vault[], query: string): Vault[] {
	const normalized = query.trim().toLowerCase();
	if (normalized === '') return [...vaults];
	const tokens = normalized.split(/\s+/);
	const scored: { vault: Vault; score: number; index: number }[] = [];
	vaults.forEach((vault, index) => {
		const name = vault.name.toLowerCase();
		const path = vault.path.toLowerCase();
		let score = 0;
		for (const token of tokens) {
			const by_name = vault_token_score(name, token);
			const by_path = vault_token_score(path, token);
			const best = Math.max(by_name, by_path);
			if (best < 0) return;
			score += best + (by_name >= by_path ? NAME_BONUS : 0);
		}
		scored.push({ vault, score, index });
	});
	return scored.sort((a, b) => b.score - a.score || a.index - b.index).map((entry) => entry.vault);
}

/** Names that more than one known vault carries: their rows show the whole path. */
export function duplicate_vault_names(vaults: readonly Vault[]): Set<string> {
	const seen = new Set<string>();
	const duplicates = new Set<string>();
	for (const vault of vaults) {
		if (seen.has(vault.name)) duplicates.add(vault.name);
		seen.add(vault.name);
	}
	return duplicates;
}

/** The row's path line: a long path is cut to its last two folders unless the name is ambiguous. */
export function vault_path_label(vault: Vault, duplicate_names: ReadonlySet<string>): string {
	if (duplicate_names.has(vault.name)) return vault.path;
	const segments = vault.path.split(/[/\\]/).filter((segment) => segment !== '');
	return segments.length > 3 ? `.../${segments.slice(-2).join('/')}` : vault.path;
}

export function vault_opened_label(vault: Vault, now_ms: number): string {
	return `Opened ${vault.last_opened_at === null ? '--' : relative_time_label(vault.last_opened_at, now_ms)}`;
}

export function vault_documents_label(note_count: number | null): string {
	if (typeof note_count !== 'number' || !Number.isFinite(note_count)) return '-- documents';
	return note_count === 1 ? '1 document' : `${note_count} documents`;
}

export interface VaultSections {
	/** All matched vaults, pinned first. */
	ordered: Vault[];
	visible_pinned: Vault[];
	visible_unpinned: Vault[];
	/** The rows in display order; the highlight indexes into this list. */
	visible: Vault[];
	hidden_count: number;
}

export function vault_sections(
	vaults: readonly Vault[],
	pinned_ids: readonly string[],
	query: string,
	expanded: boolean
): VaultSections {
	const pinned = new Set(pinned_ids);
	const matched = filter_vaults(vaults, query);
	const ordered = [
		...matched.filter((vault) => pinned.has(vault.id)),
		...matched.filter((vault) => !pinned.has(vault.id))
	];
	const visible = expanded ? ordered : ordered.slice(0, LAUNCHER_VISIBLE_VAULTS);
	return {
		ordered,
		visible,
		visible_pinned: visible.filter((vault) => pinned.has(vault.id)),
		visible_unpinned: visible.filter((vault) => !pinned.has(vault.id)),
		hidden_count: Math.max(0, ordered.length - visible.length)
	};
}

/** A row can be opened when nothing is loading, it is not the open vault and its folder is there. */
export function can_select_vault(vault: Vault, current_vault_id: string | null, is_loading: boolean): boolean {
	return !is_loading && vault.id !== current_vault_id && vault.is_available;
}
