import { render, screen } from '@testing-library/svelte';
import { beforeAll, describe, expect, it } from 'vitest';
import SelectFixture from './select_fixture.svelte';

beforeAll(() => {
	// jsdom has no layout; the list scrolls its selected item into view when it opens.
	Element.prototype.scrollIntoView ??= () => {};
});

describe('Select', () => {
	it('puts the size on the trigger and its chevron after the children', () => {
		render(SelectFixture, { open: false });
		const trigger = screen.getByRole('combobox');
		expect(trigger).toHaveAttribute('data-slot', 'select-trigger');
		expect(trigger).toHaveAttribute('data-size', 'sm');
		expect(trigger).toHaveClass('w-48', 'data-[size=sm]:h-8');
		expect(trigger).not.toHaveClass('w-fit');
		expect(trigger.lastElementChild).toHaveClass('lucide-chevron-down');
	});

	it('renders the list with its scroll buttons and items when open', async () => {
		render(SelectFixture);
		const list = await screen.findByRole('listbox');
		expect(list).toHaveAttribute('data-slot', 'select-content');
		expect(screen.getAllByRole('option').map((item) => item.getAttribute('data-slot'))).toEqual([
			'select-item',
			'select-item',
			'select-item'
		]);
	});

	it('shows the label, else the value, else the caller’s content with the item flags', async () => {
		render(SelectFixture);
		const [alpha, bare, custom] = await screen.findAllByRole('option');
		expect(alpha).toHaveTextContent('Alpha');
		expect(bare).toHaveTextContent('b');
		expect(custom).toHaveTextContent('Custom idle');
	});

	it('marks only the selected item with a check at its end', async () => {
		render(SelectFixture);
		const [alpha, selected] = await screen.findAllByRole('option');
		expect(selected.querySelector('span.absolute.end-2 svg.lucide-check')).not.toBeNull();
		expect(alpha.querySelector('svg.lucide-check')).toBeNull();
	});
});
