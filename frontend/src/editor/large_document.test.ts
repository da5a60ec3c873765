// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { is_large_document } from './large_document';

describe('is_large_document', () => {
	it.each([
		['399,999 characters', 'x'.repeat(399_999), false],
		['400,000 characters', 'x'.repeat(400_000), true],
		['7,999 lines', '\n'.repeat(7_998), false],
		['8,000 lines', '\n'.repeat(7_999), true]
	])('%s', (_, text, large) => {
		expect(is_large_document(text)).toBe(large);
	});
});
