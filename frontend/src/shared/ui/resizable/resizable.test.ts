import { render } from '@testing-library/svelte';
import { describe, expect, it } from 'vitest';
import ResizableFixture from './resizable_fixture.svelte';

const slot = (name: string) => document.querySelector(`[data-slot="${name}"]`);

describe('Resizable', () => {
	it('renders the group and a bare handle line', () => {
		render(ResizableFixture);
		const group = slot('resizable-pane-group');
		expect(group).toHaveAttribute('data-direction', 'horizontal');
		expect(group).toHaveClass('flex', 'w-full', 'h-64');
		expect(group).not.toHaveClass('h-full');
		const handle = slot('resizable-handle');
		expect(handle).toHaveClass('w-px', 'bg-border');
		expect(handle?.querySelector('svg')).toBeNull();
	});

	it('draws the grip only with withHandle, and marks the vertical direction', () => {
		render(ResizableFixture, { direction: 'vertical', with_handle: true });
		expect(slot('resizable-pane-group')).toHaveAttribute('data-direction', 'vertical');
		const handle = slot('resizable-handle');
		expect(handle).toHaveAttribute('data-direction', 'vertical');
		expect(handle?.querySelector('div > svg.lucide-grip-vertical')).not.toBeNull();
	});
});
