import { describe, expect, it } from 'vitest';
import { next_slice_size } from './sliced_replace';

describe('next_slice_size', () => {
	it.each([
		['a slice that took the time aimed at stays as it was', 40_000, 140, 0, 40_000],
		['one that took twice that halves', 40_000, 280, 0, 20_000],
		['one much too slow shrinks to the smallest', 40_000, 100_000, 0, 2_048],
		['or to an eighth of the document so far', 40_000, 100_000, 160_000, 20_000],
		['which it may be already', 20_000, 100_000, 160_000, 20_000],
		['one quicker grows, at most twofold', 40_000, 70, 0, 80_000],
		['one far quicker too', 40_000, 1, 0, 80_000],
		['never past the largest', 200_000, 10, 0, 262_144],
		['not even for a large document', 200_000, 100_000, 4_000_000, 262_144],
		['one that took no time at all', 10_000, 0, 0, 20_000]
	])('%s', (_, size, ms, placed, next) => {
		expect(next_slice_size(size, ms, placed)).toBe(next);
	});
});
