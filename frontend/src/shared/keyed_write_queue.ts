export type KeyedRun = <T>(key: string, task: () => Promise<T>) => Promise<T>;

/** Runs tasks one after another per key; a failed task does not hold up the next. */
export function keyed_write_queue(): KeyedRun {
	const tails = new Map<string, Promise<unknown>>();
	return <T>(key: string, task: () => Promise<T>): Promise<T> => {
		const previous = tails.get(key) ?? Promise.resolve();
		const result = previous.then(task, task);
		const tail = result.then(
			() => {},
			() => {}
		);
		tails.set(key, tail);
		void tail.then(() => {
			if (tails.get(key) === tail) tails.delete(key);
		});
		return result;
	};
}
