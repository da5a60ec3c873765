import { render, screen } from '@testing-library/svelte';
import { describe, expect, it } from 'vitest';
import DropdownMenuFixture from './dropdown_menu_fixture.svelte';

describe('DropdownMenu', () => {
	it('renders trigger, content and items with their slots', () => {
		render(DropdownMenuFixture);
		expect(screen.getByText('Actions')).toHaveAttribute('data-slot', 'dropdown-menu-trigger');
		const menu = screen.getByRole('menu');
		expect(menu).toHaveAttribute('data-slot', 'dropdown-menu-content');
		expect(menu).toHaveClass('min-w-40', 'bg-popover', 'z-50');
		expect(menu).not.toHaveClass('min-w-[8rem]');
		const items = screen.getAllByRole('menuitem');
		expect(items.map((item) => item.getAttribute('data-slot'))).toEqual([
			'dropdown-menu-item',
			'dropdown-menu-item',
			'dropdown-menu-item'
		]);
	});

	it('passes variant and inset on as data attributes', () => {
		render(DropdownMenuFixture);
		const [rename, duplicate, remove] = screen.getAllByRole('menuitem');
		expect(rename).toHaveAttribute('data-variant', 'default');
		expect(rename).not.toHaveAttribute('data-inset');
		expect(duplicate).toHaveAttribute('data-inset');
		expect(remove).toHaveAttribute('data-variant', 'destructive');
		expect(remove).toHaveClass('px-4', 'py-1.5', 'data-[variant=destructive]:text-destructive');
		expect(remove).not.toHaveClass('px-2');
	});
});
