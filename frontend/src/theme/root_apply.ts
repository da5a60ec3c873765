// Writes to the root element compare with what is there first: every colour preview re-applies
// the whole theme, and an unchanged root must cost nothing and leave the cache alone.

export type StyleEntry = readonly [name: string, value: string];
export type AttributeEntry = readonly [name: string, value: string];

/** The page's root element, or null where there is no document (the applies then do nothing). */
export function page_root(): HTMLElement | null {
	return typeof document === 'undefined' ? null : document.documentElement;
}

/**
 * Sets the entries that differ and removes the previously applied names the entries no longer
 * set; returns whether the element changed.
 */
export function apply_style_properties(
	element: HTMLElement,
	previous_names: Iterable<string>,
	entries: readonly StyleEntry[]
): boolean {
	const style = element.style;
	const names = new Set(entries.map(([name]) => name));
	let changed = false;
	for (const name of previous_names) {
		if (names.has(name) || style.getPropertyValue(name) === '') continue;
		style.removeProperty(name);
		changed = true;
	}
	for (const [name, value] of entries) {
		if (style.getPropertyValue(name) === value) continue;
		style.setProperty(name, value);
		changed = true;
	}
	return changed;
}

export function apply_root_attributes(element: HTMLElement, entries: readonly AttributeEntry[]): boolean {
	let changed = false;
	for (const [name, value] of entries) {
		if (element.getAttribute(name) === value) continue;
		element.setAttribute(name, value);
		changed = true;
	}
	return changed;
}
