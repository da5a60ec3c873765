import type { CodeBlockHeight } from '../editor_types';

export const MIN_CODE_HEIGHT = 48;
export const MAX_CODE_HEIGHT = 4096;

function normalise_number(value: unknown): number | null {
	if (typeof value !== 'number' || !Number.isFinite(value)) return null;
	return Math.min(MAX_CODE_HEIGHT, Math.max(MIN_CODE_HEIGHT, Math.round(value)));
}

export interface CodeBlockFlags {
	expanded: boolean;
	widened: boolean;
	height: number | null;
}

export function read_flags(value: CodeBlockHeight): CodeBlockFlags {
	if (typeof value === 'object' && value !== null) {
		return {
			expanded: value.expanded === true,
			widened: value.widened === true,
			height: value.collapsed_height ?? null
		};
	}
	return { expanded: false, widened: false, height: value };
}

/** The most compact stored form: a record only while a flag is set. */
export function compact_height({ expanded, widened, height }: CodeBlockFlags): CodeBlockHeight {
	if (!expanded && !widened) return height;
	return {
		...(expanded ? { expanded: true as const } : {}),
		...(widened ? { widened: true as const } : {}),
		collapsed_height: height
	};
}

export function normalise_height(value: unknown): CodeBlockHeight {
	if (typeof value === 'object' && value !== null) {
		const record = value as Record<string, unknown>;
		const expanded = record.expanded === true;
		const widened = record.widened === true;
		if (expanded || widened) {
			return compact_height({ expanded, widened, height: normalise_number(record.collapsed_height) });
		}
	}
	return normalise_number(value);
}

export function normalise_heights(values: readonly unknown[], count: number): CodeBlockHeight[] {
	return Array.from({ length: count }, (_, i) => (i < values.length ? normalise_height(values[i]) : null));
}

export function same_height(a: CodeBlockHeight, b: CodeBlockHeight): boolean {
	return JSON.stringify(a) === JSON.stringify(b);
}

/** The height shown: at least 48 px, at most 80 % of the window (never below 48 px). */
export function applied_height(height: number, window_height: number): number {
	const limit = Math.max(MIN_CODE_HEIGHT, Math.floor(window_height * 0.8));
	return Math.min(limit, Math.max(MIN_CODE_HEIGHT, Math.round(height)));
}
