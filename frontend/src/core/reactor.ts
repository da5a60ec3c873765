/** A running reaction to store changes or events; stopping it ends every callback. */
export type StopReactor = () => void;

/**
 * A reactor over a shell listener: `attach` gets a handler that runs until the reactor stops;
 * a listener attached after the stop is removed as soon as it arrives.
 */
export function listener_reactor<T>(
	attach: (handler: (value: T) => void) => Promise<() => void>,
	handler: (value: T) => void
): StopReactor {
	let stopped = false;
	let unlisten: (() => void) | null = null;
	void attach((value) => {
		if (!stopped) handler(value);
	}).then((attached) => {
		if (stopped) attached();
		else unlisten = attached;
	});
	return () => {
		if (stopped) return;
		stopped = true;
		unlisten?.();
		unlisten = null;
	};
}
