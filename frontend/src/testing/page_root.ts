/**
 * Puts the page's root back as a fresh page has it: no attributes but its language, no inline
 * style, nothing in local storage, no tokens replayed by the page's head.
 */
export function reset_page_root(): void {
	const root = document.documentElement;
	for (const name of root.getAttributeNames()) if (name !== 'lang') root.removeAttribute(name);
	root.removeAttribute('style');
	localStorage.clear();
	delete window.__fennowick_replayed_tokens;
}
