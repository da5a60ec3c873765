import { wait_for_idle } from '$shared/timing';

/**
 * The tabs whose unsaved mark shows. A new mark shows once the frame after the change has been
 * painted: the change is a key typed in a saved note, and a mark drawn in that key's frame made
 * the one box WebKit repaints round all a frame changed span the tab strip and the caret's line,
 * most of the window (and the key's frame took three times as long). A mark that goes, goes at once.
 */
export class DirtyMarks {
	shown = $state<ReadonlySet<string>>(new Set());
	// The newest set asked for; an older one that was waiting to show is dropped.
	#asked: ReadonlySet<string> = new Set();

	constructor(dirty: ReadonlySet<string>) {
		this.shown = dirty;
		this.#asked = dirty;
	}

	follow(dirty: ReadonlySet<string>): void {
		this.#asked = dirty;
		const shown = this.shown;
		const kept = [...shown].filter((id) => dirty.has(id));
		if (kept.length !== shown.size) this.shown = new Set(kept);
		if (![...dirty].some((id) => !shown.has(id))) return;
		void wait_for_idle().then(() => {
			if (this.#asked === dirty) this.shown = dirty;
		});
	}
}
