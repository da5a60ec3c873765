export function sleep(ms: number): Promise<void> {
	return new Promise((resolve) => setTimeout(resolve, ms));
}

/** After the tasks already queued (input, frames) have had their turn; no timer clamping. */
export function next_task(): Promise<void> {
	if (typeof MessageChannel !== 'function') return sleep(0);
	return new Promise((resolve) => {
		const channel = new MessageChannel();
		channel.port1.onmessage = () => {
			channel.port1.close();
			resolve();
		};
		channel.port2.postMessage(null);
	});
}

/** Gives the page a chance to paint a frame first, but never waits longer than the limit. */
export function wait_for_idle(limit_ms = 100): Promise<void> {
	if (typeof requestAnimationFrame !== 'function') return Promise.resolve();
	return new Promise((resolve) => {
		let done = false;
		const finish = () => {
			if (done) return;
			done = true;
			clearTimeout(limit);
			resolve();
		};
		const limit = setTimeout(finish, limit_ms);
		requestAnimationFrame(() => setTimeout(finish, 0));
	});
}
