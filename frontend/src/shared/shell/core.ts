import type { ShellInternals } from './bridge';

export const ARGS_HEADER = 'fennowick-args';

export function is_desktop_shell(): boolean {
	return (
		typeof window !== 'undefined' &&
		(window.__FENNOWICK_INTERNALS__ !== undefined || window.__FENNOWICK__ !== undefined)
	);
}

export function internals(): ShellInternals {
	const bridge = typeof window === 'undefined' ? undefined : window.__FENNOWICK_INTERNALS__;
	if (bridge === undefined) throw new Error('the desktop shell bridge is not available');
	return bridge;
}

export function current_label(): string {
	return internals().metadata.current_window.label;
}

/** Whether the shell's web views composite on the CPU; false outside the shell. */
export function software_compositing(): boolean {
	const bridge = typeof window === 'undefined' ? undefined : window.__FENNOWICK_INTERNALS__;
	return bridge?.metadata.software_compositing === true;
}

/** Rejects with the back end's own error value (its message text), not an Error. */
export async function invoke<T>(command: string, args?: Record<string, unknown>): Promise<T> {
	return (await internals().invoke(command, args)) as T;
}

/**
 * Header values must be Latin-1, so the JSON travels percent-encoded. encodeURIComponent escapes
 * every UTF-8 byte except A-Z a-z 0-9 - _ . ! ~ * ' ( ) as upper-case %XX, which is the rule the
 * back end decodes.
 */
export function encode_args_header(args: Record<string, unknown>): string {
	return encodeURIComponent(JSON.stringify(args));
}

export async function invoke_raw<T>(command: string, bytes: Uint8Array, args: Record<string, unknown>): Promise<T> {
	const headers = { [ARGS_HEADER]: encode_args_header(args) };
	return (await internals().invoke(command, bytes, { headers })) as T;
}
