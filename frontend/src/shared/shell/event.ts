import { internals } from './core';

export interface ShellEvent<T> {
	event: string;
	id: number;
	payload: T;
}

export type Unlisten = () => void;

export async function listen<T>(event: string, handler: (event: ShellEvent<T>) => void): Promise<Unlisten> {
	const bridge = internals();
	const id = await bridge.listen(event, handler as (event: ShellEvent<unknown>) => void);
	let listening = true;
	return () => {
		if (!listening) return;
		listening = false;
		// The bridge drops the handler before telling the shell, so a failed notice only means
		// the shell keeps sending events that nobody receives.
		bridge.unlisten(event, id).catch(() => {});
	};
}
