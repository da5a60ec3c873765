import { twMerge } from 'tailwind-merge';

/** What a `class` property may hold: the same shapes Svelte's own `class` attribute accepts. */
export type ClassValue = string | number | bigint | boolean | null | undefined | ClassDictionary | ClassValue[];

export type ClassDictionary = Record<string, unknown>;

function collect(value: ClassValue, pieces: string[]): void {
	// false, null, undefined, 0, NaN and "" add nothing; a bare `true` names no class either.
	if (!value || value === true) return;
	if (typeof value === 'string') {
		pieces.push(value);
	} else if (typeof value === 'number' || typeof value === 'bigint') {
		pieces.push(String(value));
	} else if (Array.isArray(value)) {
		for (const item of value) collect(item, pieces);
	} else {
		for (const [name, wanted] of Object.entries(value)) {
			if (wanted && name) pieces.push(name);
		}
	}
}

/**
 * Joins class values in order and lets a later Tailwind utility replace an earlier one that sets
 * the same property under the same variants, so a caller's class always wins over a default.
 */
export function merge_classes(...values: ClassValue[]): string {
	const pieces: string[] = [];
	collect(values, pieces);
	return twMerge(pieces.join(' '));
}
