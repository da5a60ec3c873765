// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { is_large_document, opens_first_screen_first } from './large_document';

describe('is_large_document and opens_first_screen_first', () => {
	it.each([
		['31,999 characters', 'x'.repeat(31_999), false, false],
		['32,000 characters', 'x'.repeat(32_000), false, true],
		['399,999 characters', 'x'.repeat(399_999), false, true],
		['400,000 characters', 'x'.repeat(400_000), true, true],
		['7,999 lines', '\n'.repeat(7_998), false, false],
		['8,000 lines', '\n'.repeat(7_999), true, true]
	])('%s', (_, text, large, first_screen_first) => {
		expect(is_large_document(text)).toBe(large);
		expect(opens_first_screen_first(text)).toBe(first_screen_first);
	});
});
