// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { relative_time_label } from './relative_time';

const NOW = Date.UTC(2024, 5, 20, 12, 0, 0);
const SECOND = 1_000;
const MINUTE = 60 * SECOND;
const HOUR = 60 * MINUTE;
const DAY = 24 * HOUR;

describe('relative_time_label', () => {
	it.each([
		[-5 * MINUTE, 'just now'],
		[59 * SECOND, 'just now'],
		[61 * SECOND, '1m ago'],
		[59 * MINUTE, '59m ago'],
		[3 * HOUR, '3h ago'],
		[6 * DAY, '6d ago']
	])('%i ms ago reads %s', (elapsed, label) => {
		expect(relative_time_label(NOW - elapsed, NOW)).toBe(label);
	});

	it('gives the local date from a week on', () => {
		const time = NOW - 8 * DAY;
		const date = new Date(time);
		const expected = `${date.getFullYear()}-${String(date.getMonth() + 1).padStart(2, '0')}-${String(date.getDate()).padStart(2, '0')}`;
		expect(relative_time_label(time, NOW)).toBe(expected);
		expect(expected).toMatch(/^\d{4}-\d{2}-\d{2}$/);
	});
});
