import { afterAll } from 'vitest';

// Files that need no DOM run in the node environment: they get neither the window shims nor the
// DOM matchers, whose loading was most of such a file's setup time.
if (typeof window !== 'undefined') {
	await import('@testing-library/jest-dom/vitest');
	const { merge_classes } = await import('$shared/ui/merge_classes');

	// jsdom has no layout; the editor measures text ranges to scroll the caret into view.
	const empty_rect = () => new DOMRect(0, 0, 0, 0);
	for (const proto of [Range.prototype, Element.prototype] as {
		getClientRects?: unknown;
		getBoundingClientRect?: unknown;
	}[]) {
		proto.getClientRects ??= () => ({ length: 0, item: () => null, [Symbol.iterator]: [][Symbol.iterator] });
		proto.getBoundingClientRect ??= empty_rect;
	}

	// Milkdown's readiness timers ("SchemaReady", "EditorViewReady", …) each leave a 3 s timeout
	// behind that calls the global removeEventListener, even once resolved. Node's timers outlive
	// the file's jsdom window, and one still pending when the window is torn down throws there
	// (seen on busy machines), so a file that made an editor waits for the last of them before it
	// ends. The window's own timers (numbered, in a VM context) end with it: nothing to wait for.
	const probe = setTimeout(() => {}, 0);
	clearTimeout(probe);
	if (typeof probe !== 'number') {
		const MILKDOWN_TIMER_MS = 3000;
		let last_milkdown_timer_at: number | null = null;
		const add_window_listener = window.addEventListener.bind(window);
		window.addEventListener = ((...args: Parameters<typeof add_window_listener>) => {
			if (args[0].endsWith('Ready')) last_milkdown_timer_at = performance.now();
			add_window_listener(...args);
		}) as typeof window.addEventListener;

		afterAll(async () => {
			if (last_milkdown_timer_at === null) return;
			const left = last_milkdown_timer_at + MILKDOWN_TIMER_MS + 50 - performance.now();
			if (left > 0) await new Promise((resolve) => setTimeout(resolve, left));
		}, MILKDOWN_TIMER_MS + 5000);
	}

	// Costs that each test file pays once, paid here so that the first test that renders is not
	// charged for them (they were half its time): jsdom parses its whole default style sheet on the
	// first computed style (a dialog asks for the body's as it opens, role queries for every
	// element's), its HTML parser warms up on the first template, and the class merger builds its
	// tables on the first merge.
	getComputedStyle(document.body);
	document.createElement('template').innerHTML = '<p class="a"><span>b</span></p>';
	merge_classes('p-1', 'p-2');

	// Testing Library's unmount of what a test rendered, after each test.
	await import('@testing-library/svelte/vitest');
}
