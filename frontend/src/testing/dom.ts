// Browser APIs that jsdom lacks but the toast library and the UI primitives call at mount.
import { cleanup } from '@testing-library/svelte';
import { createRawSnippet } from 'svelte';

export function install_match_media(prefers_dark = false): void {
	window.matchMedia = ((query: string) => ({
		matches: prefers_dark && query === '(prefers-color-scheme: dark)',
		media: query,
		onchange: null,
		addEventListener: () => {},
		removeEventListener: () => {},
		addListener: () => {},
		removeListener: () => {},
		dispatchEvent: () => false
	})) as unknown as typeof window.matchMedia;
}

/** A child snippet rendering one element with a test id. */
export function text_snippet(test_id: string, text = '') {
	return createRawSnippet(() => ({ render: () => `<div data-testid="${test_id}">${text}</div>` }));
}

/**
 * Shows once what a file's tests show, then takes it down again. A file's first render and first
 * opening of a dialog run code no test of the file has run before (Svelte's block and effect paths,
 * the dialog stack of portal, focus scope, escape and dismissible layers, the accessibility checks
 * of role queries), which the engine compiles then: several times the cost of every later one.
 * Called from `beforeAll`, whose limit is its own, so that on a busy machine no test is charged
 * for it.
 */
export async function warm_up(show: () => Promise<unknown>): Promise<void> {
	await show();
	cleanup();
}

/** What the slider, select and popover primitives call on their elements, which jsdom lacks. */
export function install_layout_stubs(): void {
	globalThis.ResizeObserver ??= class {
		observe() {}
		unobserve() {}
		disconnect() {}
	};
	Element.prototype.scrollIntoView ??= () => {};
	Element.prototype.hasPointerCapture ??= () => false;
	Element.prototype.releasePointerCapture ??= () => {};
	Element.prototype.setPointerCapture ??= () => {};
}
