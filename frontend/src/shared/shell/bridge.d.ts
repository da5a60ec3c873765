// Types of the globals that the desktop shell injects into every page before its scripts run.

export interface BridgeEvent<T = unknown> {
	event: string;
	id: number;
	payload: T;
}

export interface BridgeInvokeOptions {
	headers?: Record<string, string>;
}

export interface ShellInternals {
	readonly metadata: {
		readonly current_window: { readonly label: string };
		/** The web view composites on the CPU (no graphics device but a software renderer). */
		readonly software_compositing?: boolean;
	};
	/** payload: the arguments object, or the raw body of a raw-body command. */
	invoke(command: string, payload?: unknown, options?: BridgeInvokeOptions): Promise<unknown>;
	/** Resolves with the listener's id once the shell knows about it. */
	listen(event: string, handler: (event: BridgeEvent) => void): Promise<number>;
	unlisten(event: string, id: number): Promise<void>;
	dispatch_event(event: string, payload: unknown): void;
}

export interface ShellPresence {
	readonly version: string;
}

declare global {
	interface Window {
		__FENNOWICK_INTERNALS__?: ShellInternals;
		__FENNOWICK__?: ShellPresence;
	}
}
