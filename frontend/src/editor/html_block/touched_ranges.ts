import type { Transaction } from '@milkdown/prose/state';

/** The ranges a transaction's steps touched, as ranges of its new document. */
export function touched_ranges(tr: Transaction): [number, number][] {
	const ranges: [number, number][] = [];
	tr.mapping.maps.forEach((map, index) => {
		map.forEach((_old_from, _old_to, from, to) => {
			let [start, end] = [from, to];
			for (const later of tr.mapping.maps.slice(index + 1)) {
				start = later.map(start, -1);
				end = later.map(end, 1);
			}
			ranges.push([start, end]);
		});
	});
	return ranges;
}
