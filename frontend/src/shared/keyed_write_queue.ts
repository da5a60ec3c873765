export type KeyedRun = (<T>(key: string, task: () => Promise<T>) => Promise<T>) & {
	/** Whether work under the key has been queued and has not yet settled. */
	has_pending(key: string): boolean;
};

function start<T>(task: () => Promise<T>): Promise<T> {
	try {
		return Promise.resolve(task());
	} catch (failure) {
		return Promise.reject(failure);
	}
}

/**
 * Runs asynchronous work one item after another per key, in call order. Each caller gets its own
 * item's result or failure; a failed item does not hold up the next. A key with nothing queued
 * starts its work at once.
 */
export function keyed_write_queue(): KeyedRun {
	// Per key, the last queued item, settled quietly: only its end matters to the next one.
	const tails = new Map<string, Promise<void>>();
	const enqueue = <T>(key: string, task: () => Promise<T>): Promise<T> => {
		const previous = tails.get(key);
		const result = previous === undefined ? start(task) : previous.then(() => start(task));
		const drop_if_last = () => {
			if (tails.get(key) === tail) tails.delete(key);
		};
		const tail: Promise<void> = result.then(drop_if_last, drop_if_last);
		tails.set(key, tail);
		return result;
	};
	return Object.assign(enqueue, { has_pending: (key: string) => tails.has(key) });
}
