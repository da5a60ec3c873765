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

/** A missing file marked by the back end itself: "not_found:" and the path. */
export function has_not_found_marker(value: unknown): boolean {
	return strip_invoke_prefix(value).startsWith('not_found:');
}

// The words with which system error texts name a missing file.
const NOT_FOUND_WORDS = [
	'not found',
	'no such file',
	'could not be found',
	'cannot find the file',
	'cannot find the path'
];

/** A failure that says the file is gone, marked by the back end or in the system's own words. */
export function is_not_found(value: unknown): boolean {
	if (has_not_found_marker(value)) return true;
	if (value instanceof Error && value.name === 'NotFoundError') return true;
	const text = error_text(value).toLowerCase();
	return NOT_FOUND_WORDS.some((words) => text.includes(words));
}
