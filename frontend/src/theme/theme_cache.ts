// The entry that document windows leave in local storage for the next page's first paint, and
// the names that page's replay left on the root for the first applies to take over.

import type { AppearanceMode, ThemePresetId } from './theme_model';

export const THEME_CACHE_KEY = 'fennowick_active_theme_cache';

export interface CachedThemeVariant {
	background: string | null;
	tokens: Record<string, string>;
}

export interface CachedTypography {
	tokens: Record<string, string>;
	attributes: Record<string, string>;
}

/** Several writers share the entry, each overlaying its own top-level keys. */
export interface ThemeCache {
	preset?: ThemePresetId;
	mode?: AppearanceMode;
	light?: CachedThemeVariant;
	dark?: CachedThemeVariant;
	typography?: CachedTypography;
}

export type ReplayedTokenKind = 'theme' | 'typography';

function storage(): Storage | null {
	try {
		return typeof localStorage === 'undefined' ? null : localStorage;
	} catch {
		// Reading localStorage itself throws where storage is disabled.
		return null;
	}
}

/** A missing, unreadable or malformed entry reads as an empty object. */
export function read_theme_cache(): Record<string, unknown> {
	try {
		const text = storage()?.getItem(THEME_CACHE_KEY) ?? null;
		if (text === null) return {};
		const value: unknown = JSON.parse(text);
		return typeof value === 'object' && value !== null && !Array.isArray(value)
			? (value as Record<string, unknown>)
			: {};
	} catch {
		return {};
	}
}

/** Storage errors (unavailable, full) are ignored: the next page then paints with the defaults. */
export function merge_theme_cache(patch: ThemeCache): void {
	try {
		storage()?.setItem(THEME_CACHE_KEY, JSON.stringify({ ...read_theme_cache(), ...patch }));
	} catch {
		// Nothing to do: the cache only speeds up the next first paint.
	}
}

/** The names the replay set for this kind; the list is emptied, so only the first apply gets them. */
export function take_replayed_tokens(kind: ReplayedTokenKind): string[] {
	if (typeof window === 'undefined') return [];
	const record = window.__fennowick_replayed_tokens;
	const names = record?.[kind];
	if (record === undefined || !Array.isArray(names)) return [];
	record[kind] = [];
	return names.filter((name): name is string => typeof name === 'string');
}
