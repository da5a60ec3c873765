// Browser APIs that jsdom lacks but the toast library and the UI primitives call at mount.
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
