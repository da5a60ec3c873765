import { invoke, invoke_raw } from './shell';
import { detect_platform } from './platform';

export const INVOKE_FAILURE_PREFIX = 'Desktop shell invoke failed: ';
export const OUTSIDE_SHELL_MESSAGE = 'Command invoked outside the desktop shell';

function refuse_outside_shell(command: string): void {
	if (!detect_platform().is_desktop_shell) throw new Error(`${OUTSIDE_SHELL_MESSAGE}: ${command}`);
}

function wrap_failure(command: string, failure: unknown): Error {
	const text = failure instanceof Error ? failure.message : String(failure);
	return new Error(`${INVOKE_FAILURE_PREFIX}${command}: ${text}`);
}

export async function invoke_command<T = unknown>(command: string, args?: Record<string, unknown>): Promise<T> {
	refuse_outside_shell(command);
	try {
		return await invoke<T>(command, args);
	} catch (failure) {
		throw wrap_failure(command, failure);
	}
}

export async function invoke_command_raw<T = unknown>(
	command: string,
	bytes: Uint8Array,
	args: Record<string, unknown>
): Promise<T> {
	refuse_outside_shell(command);
	try {
		return await invoke_raw<T>(command, bytes, args);
	} catch (failure) {
		throw wrap_failure(command, failure);
	}
}
