import { fireEvent, render, screen } from '@testing-library/svelte';
import { describe, expect, it, vi } from 'vitest';
import SidebarFixture from './sidebar_fixture.svelte';

const slot = (name: string) => document.querySelector(`[data-slot="${name}"]`);

describe('Sidebar', () => {
	it('lays out its parts with their slots and sidebar markers', () => {
		render(SidebarFixture);
		const wrapper = slot('sidebar-wrapper') as HTMLElement;
		expect(wrapper).toHaveClass('flex', 'w-full', 'min-h-0');
		expect(wrapper).not.toHaveClass('min-h-svh');
		expect(wrapper.style.getPropertyValue('--sidebar-width')).toBe('16rem');
		for (const part of ['header', 'content', 'group', 'group-content', 'rail']) {
			expect(slot(`sidebar-${part}`)).toHaveAttribute('data-sidebar', part);
		}
		expect(slot('sidebar-inset')?.tagName).toBe('MAIN');
	});

	it('follows the default width with the caller’s style', () => {
		render(SidebarFixture, { wrapper_style: '--sidebar-width: 20rem; color: red' });
		const wrapper = slot('sidebar-wrapper') as HTMLElement;
		expect(wrapper.style.getPropertyValue('--sidebar-width')).toBe('20rem');
		expect(wrapper.style.color).toBe('red');
	});

	it.each([
		['', ['w-(--sidebar-width)', 'bg-sidebar'], []],
		['w-full', ['w-full', 'bg-sidebar'], ['w-(--sidebar-width)']]
	])('sidebar column with class "%s"', (sidebar_class, present, absent) => {
		render(SidebarFixture, { sidebar_class });
		const sidebar = screen.getByTestId('sidebar');
		expect(sidebar).not.toHaveAttribute('data-slot');
		expect(sidebar).toHaveClass(...present);
		for (const name of absent) expect(sidebar).not.toHaveClass(name);
	});

	it('toggles its own open state from the rail and reports each new value', async () => {
		const on_open_change = vi.fn();
		render(SidebarFixture, { on_open_change });
		const rail = screen.getByRole('button', { name: 'Toggle Sidebar' });
		expect(rail).toHaveAttribute('title', 'Toggle Sidebar');
		expect(rail).toHaveAttribute('tabindex', '-1');
		await fireEvent.click(rail);
		await fireEvent.click(rail);
		expect(on_open_change.mock.calls).toEqual([[true], [false]]);
	});

	it('opens tooltips inside it at once and keeps the library delay elsewhere', () => {
		render(SidebarFixture);
		expect(screen.getByText('Inside')).toHaveAttribute('data-delay-duration', '0');
		expect(screen.getByText('Outside')).toHaveAttribute('data-delay-duration', '700');
		expect(screen.getByText('Inside')).toHaveAttribute('data-slot', 'tooltip-trigger');
	});
});
