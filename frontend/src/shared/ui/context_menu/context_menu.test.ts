import { fireEvent, render, screen } from '@testing-library/svelte';
import { describe, expect, it } from 'vitest';
import ContextMenuFixture from './context_menu_fixture.svelte';

describe('ContextMenu', () => {
	it('opens at a secondary click inside its trigger', async () => {
		render(ContextMenuFixture);
		const trigger = screen.getByText('Note row');
		expect(trigger).toHaveAttribute('data-slot', 'context-menu-trigger');
		expect(trigger).toHaveClass('block', 'h-20');
		expect(screen.queryByRole('menu')).toBeNull();

		await fireEvent.contextMenu(trigger, { clientX: 40, clientY: 12 });

		const menu = await screen.findByRole('menu');
		expect(menu).toHaveAttribute('data-slot', 'context-menu-content');
		expect(menu).toHaveClass('max-h-(--bits-context-menu-content-available-height)');
		const separator = menu.querySelector('[data-slot="context-menu-separator"]');
		expect(separator).toHaveClass('my-2', '-mx-1', 'h-px', 'bg-border');
		expect(separator).not.toHaveClass('my-1');
		expect(screen.getAllByRole('menuitem').map((item) => item.getAttribute('data-slot'))).toEqual([
			'context-menu-item',
			'context-menu-item'
		]);
	});
});
