import { EditMap } from 'micromark-util-edit-map';
import type { Event } from 'micromark-util-types';

type Change = [at: number, remove: number, add: Event[]];

interface EditMapState {
	map: Change[];
	index: Map<number, Change>;
}

/**
 * Applies the batched changes from the first changed index on and leaves the events before it in
 * place. The parser calls this once per list or quote closed by a following block, always near the
 * end of the events read so far; rebuilding the whole list each time made opening a note quadratic
 * in its length.
 */
export function consume_from_first_change(this: EditMapState, events: Event[]): void {
	if (this.map.length === 0) return;
	this.map.sort((a, b) => a[0] - b[0]);
	const first = Math.min(this.map[0][0], events.length);
	const tail: Event[] = [];
	let from = first;
	for (const [at, remove, add] of this.map) {
		for (let index = from; index < at; index += 1) tail.push(events[index]);
		for (const event of add) tail.push(event);
		from = at + remove;
	}
	for (let index = from; index < events.length; index += 1) tail.push(events[index]);
	events.length = first;
	for (const event of tail) events.push(event);
	this.map.length = 0;
	this.index.clear();
}

/** The library's own `consume`, kept for comparison in the tests. */
export const library_consume = EditMap.prototype.consume;

EditMap.prototype.consume = consume_from_first_change as unknown as EditMap['consume'];
