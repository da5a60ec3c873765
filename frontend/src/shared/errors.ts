import { INVOKE_FAILURE_PREFIX } from './ipc';

export function error_text(value: unknown): string {
	if (value instanceof Error) return value.message;
	if (typeof value === 'string') return value;
	return 'Unknown error';
}

/** The back end's own message of a wrapped command failure, for matching "not_found:" and the like. */
export function strip_invoke_prefix(value: unknown): string {
	const text = error_text(value);
	if (!text.startsWith(INVOKE_FAILURE_PREFIX)) return text;
	const rest = text.slice(INVOKE_FAILURE_PREFIX.length);
	// Command names never contain ": ", so the first one ends the name.
	const separator = rest.indexOf(': ');
	return separator < 0 ? text : rest.slice(separator + 2);
}
