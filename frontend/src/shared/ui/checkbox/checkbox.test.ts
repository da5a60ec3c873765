import { fireEvent, render, screen } from '@testing-library/svelte';
import { describe, expect, it } from 'vitest';
import Checkbox from './checkbox.svelte';

const mark = () => {
	const indicator = document.querySelector('[data-slot="checkbox-indicator"]');
	if (!indicator) throw new Error('no indicator');
	if (indicator.querySelector('.lucide-check')) return 'check';
	if (indicator.querySelector('.lucide-minus')) return 'minus';
	return 'none';
};

describe('Checkbox', () => {
	it.each([
		[false, false, 'none'],
		[true, false, 'check'],
		[false, true, 'minus'],
		// checked wins over indeterminate
		[true, true, 'check']
	])('checked %s, indeterminate %s shows %s', (checked, indeterminate, expected) => {
		render(Checkbox, { checked, indeterminate, 'aria-label': 'Done' });
		expect(screen.getByRole('checkbox')).toHaveAttribute('data-slot', 'checkbox');
		expect(mark()).toBe(expected);
	});

	it('toggles on click and merges the caller class', async () => {
		render(Checkbox, { 'aria-label': 'Done', class: 'size-5 rounded-full' });
		const box = screen.getByRole('checkbox');
		expect(box).toHaveClass('size-5', 'rounded-full', 'border-input');
		expect(box).not.toHaveClass('size-4', 'rounded-[4px]');
		await fireEvent.click(box);
		expect(box).toHaveAttribute('data-state', 'checked');
		expect(mark()).toBe('check');
	});
});
