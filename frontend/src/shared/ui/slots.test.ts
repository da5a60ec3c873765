import { render, screen } from '@testing-library/svelte';
import { describe, expect, it } from 'vitest';
import SlotsFixture from './slots_fixture.svelte';

// The small families: each names itself and lets the caller's class replace its defaults.
describe('primitive slots and class merging', () => {
	type Case = [string, () => HTMLElement, string, string[], string[]];
	const by_test_id = (id: string) => () => screen.getByTestId(id);
	const cases: Case[] = [
		['card', by_test_id('card'), 'card', ['gap-2', 'rounded-xl', 'bg-card'], ['gap-6']],
		['card content', by_test_id('card-content'), 'card-content', ['px-2'], ['px-6']],
		['separator', by_test_id('separator'), 'separator', ['bg-input', 'shrink-0'], ['bg-border']],
		['switch', () => screen.getByRole('switch'), 'switch', ['w-10', 'rounded-full'], ['w-8']],
		['tabs', by_test_id('tabs'), 'tabs', ['gap-4', 'flex-col'], ['gap-2']],
		['tabs list', () => screen.getByRole('tablist'), 'tabs-list', ['w-full', 'bg-muted'], ['w-fit']],
		['tabs trigger', () => screen.getByRole('tab', { name: 'Editor' }), 'tabs-trigger', ['px-4', 'flex-1'], ['px-2']],
		['toggle group', by_test_id('toggle-group'), 'toggle-group', ['p-1', 'bg-muted'], ['p-0.5']],
		[
			'toggle group item',
			() => screen.getByRole('radio', { name: 'Grid' }),
			'toggle-group-item',
			['h-8', 'min-w-7'],
			['h-7']
		],
		['popover trigger', () => screen.getByRole('button', { name: 'More' }), 'popover-trigger', ['underline'], []]
	];

	it.each(cases)('%s', (_name, find, slot, present, absent) => {
		render(SlotsFixture);
		const element = find();
		expect(element).toHaveAttribute('data-slot', slot);
		expect(element).toHaveClass(...present);
		for (const name of absent) expect(element).not.toHaveClass(name);
	});

	it('puts the switch thumb inside the switch and follows the library states', () => {
		render(SlotsFixture);
		const toggle = screen.getByRole('switch');
		expect(toggle).toHaveAttribute('data-state', 'checked');
		const thumb = toggle.querySelector('[data-slot="switch-thumb"]');
		expect(thumb).toHaveAttribute('data-state', 'checked');
		expect(screen.getByRole('tab', { name: 'General' })).toHaveAttribute('data-state', 'active');
		expect(screen.getByRole('radio', { name: 'List' })).toHaveAttribute('data-state', 'on');
		expect(screen.getByTestId('separator')).toHaveAttribute('data-orientation', 'vertical');
	});
});
