// A stand-in for the shell's injected bridge, for unit tests of code that talks to the shell.
import { vi } from 'vitest';
import type { BridgeEvent, BridgeInvokeOptions, ShellInternals } from '$shared/shell/bridge';

export interface InvokeCall {
	command: string;
	payload: unknown;
	options: BridgeInvokeOptions | undefined;
}

export interface FakeBridge {
	calls: InvokeCall[];
	/** Answers invocations of a command; unanswered commands resolve null. */
	answer(command: string, respond: (payload: unknown) => unknown): void;
	/** Runs the event's handlers and returns what they returned (the promises of async ones). */
	emit(event: string, payload: unknown): unknown[];
	listener_count(event: string): number;
	unlisten_calls: { event: string; id: number }[];
	uninstall(): void;
}

export function install_fake_bridge(label = 'main'): FakeBridge {
	const calls: InvokeCall[] = [];
	const unlisten_calls: { event: string; id: number }[] = [];
	const answers = new Map<string, (payload: unknown) => unknown>();
	const listeners = new Map<string, Map<number, (event: BridgeEvent) => unknown>>();
	let next_id = 1;

	const internals: ShellInternals = {
		metadata: { current_window: { label } },
		invoke: vi.fn(async (command: string, payload?: unknown, options?: BridgeInvokeOptions) => {
			calls.push({ command, payload, options });
			const respond = answers.get(command);
			return respond ? respond(payload) : null;
		}),
		listen: async (event, handler) => {
			const id = next_id++;
			if (!listeners.has(event)) listeners.set(event, new Map());
			listeners.get(event)!.set(id, handler);
			return id;
		},
		unlisten: async (event, id) => {
			unlisten_calls.push({ event, id });
			listeners.get(event)?.delete(id);
		},
		dispatch_event: (event, payload) => {
			for (const [id, handler] of listeners.get(event) ?? []) handler({ event, id, payload });
		}
	};
	Object.defineProperty(window, '__FENNOWICK_INTERNALS__', { value: internals, configurable: true });

	return {
		calls,
		unlisten_calls,
		answer: (command, respond) => answers.set(command, respond),
		emit: (event, payload) =>
			Array.from(listeners.get(event) ?? [], ([id, handler]) => handler({ event, id, payload })),
		listener_count: (event) => listeners.get(event)?.size ?? 0,
		uninstall: () => {
			delete window.__FENNOWICK_INTERNALS__;
		}
	};
}
