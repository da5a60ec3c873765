/** The first index at or after `from` whose item sorts after `item`: where it goes, after its equals. */
export function upper_bound<T>(sorted: readonly T[], item: T, compare: (a: T, b: T) => number, from = 0): number {
	let low = from;
	let high = sorted.length;
	while (low < high) {
		const middle = (low + high) >>> 1;
		if (compare(sorted[middle], item) <= 0) low = middle + 1;
		else high = middle;
	}
	return low;
}
