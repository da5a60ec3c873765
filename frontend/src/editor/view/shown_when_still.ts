export interface StillTimes {
	/** How long a value must stand before it shows. */
	quiet_ms: number;
	/** The longest a changing value waits to show. */
	longest_ms: number;
}

/**
 * Hands on a value once it has stood still for a while, and at least every `longest_ms` while it
 * keeps changing; a value `at_once` accepts (against the one shown) goes on straight away.
 */
export class ShownWhenStill<T> {
	readonly #show: (value: T) => void;
	readonly #at_once: (next: T, shown: T) => boolean;
	readonly #times: StillTimes;
	#shown: T;
	#timer: ReturnType<typeof setTimeout> | null = null;
	// When the oldest change not yet shown came.
	#waiting_since: number | null = null;

	constructor(shown: T, show: (value: T) => void, at_once: (next: T, shown: T) => boolean, times: StillTimes) {
		this.#shown = shown;
		this.#show = show;
		this.#at_once = at_once;
		this.#times = times;
	}

	offer(value: T): void {
		this.#cancel();
		if (this.#at_once(value, this.#shown)) {
			this.#hand_on(value);
			return;
		}
		const now = Date.now();
		this.#waiting_since ??= now;
		const left = this.#waiting_since + this.#times.longest_ms - now;
		this.#timer = setTimeout(() => this.#hand_on(value), Math.max(0, Math.min(this.#times.quiet_ms, left)));
	}

	dispose(): void {
		this.#cancel();
	}

	#hand_on(value: T): void {
		this.#timer = null;
		this.#waiting_since = null;
		this.#shown = value;
		this.#show(value);
	}

	#cancel(): void {
		if (this.#timer !== null) clearTimeout(this.#timer);
		this.#timer = null;
	}
}
