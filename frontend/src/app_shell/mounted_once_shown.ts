/**
 * Whether a view is mounted: from the first time it is shown, or once `all` holds, and from then on
 * for as long as its owner lives (closing it is then a state change only).
 */
export function mounted_once_shown(all: () => boolean): (name: string, shown: boolean) => boolean {
	const mounted = new Set<string>();
	return (name, shown) => {
		if (mounted.has(name)) return true;
		if (!all() && !shown) return false;
		mounted.add(name);
		return true;
	};
}
