import { describe, expect, it } from 'vitest';
import { next_slice_size } from './sliced_replace';

describe('next_slice_size', () => {
	it.each([
		['a slice that took the time aimed at stays as it was', 40_000, 140, 40_000],
		['one that took twice that halves', 40_000, 280, 20_000],
		['one much too slow shrinks to the smallest', 40_000, 100_000, 2_048],
		['one quicker grows, at most twofold', 40_000, 70, 80_000],
		['one far quicker too', 40_000, 1, 80_000],
		['never past the largest', 200_000, 10, 262_144],
		['one that took no time at all', 10_000, 0, 20_000]
	])('%s', (_, size, ms, next) => {
		expect(next_slice_size(size, ms)).toBe(next);
	});
});
