import { render, screen } from '@testing-library/svelte';
import { beforeAll, describe, expect, it } from 'vitest';
import Slider from './slider.svelte';

beforeAll(() => {
	// jsdom has no layout, so nothing is ever resized; the slider only needs the constructor.
	globalThis.ResizeObserver ??= class {
		observe() {}
		unobserve() {}
		disconnect() {}
	};
});

describe('Slider', () => {
	it('renders one thumb per value, each with the slider’s label and value text', () => {
		render(Slider, {
			type: 'multiple',
			value: [20, 80],
			'aria-label': 'Range',
			'aria-valuetext': 'between',
			class: 'w-40'
		});
		const root = document.querySelector('[data-slot="slider"]');
		expect(root).toHaveClass('w-40', 'touch-none');
		expect(root).not.toHaveClass('w-full');
		expect(root).not.toHaveAttribute('aria-label');
		const track = document.querySelector('[data-slot="slider-track"]');
		expect(track).toHaveAttribute('data-orientation', 'horizontal');
		expect(track?.querySelector('[data-slot="slider-range"]')).not.toBeNull();
		const thumbs = screen.getAllByRole('slider');
		expect(thumbs).toHaveLength(2);
		for (const thumb of thumbs) {
			expect(thumb).toHaveAttribute('data-slot', 'slider-thumb');
			expect(thumb).toHaveAttribute('aria-label', 'Range');
			expect(thumb).toHaveAttribute('aria-valuetext', 'between');
		}
		expect(thumbs.map((thumb) => thumb.getAttribute('aria-valuenow'))).toEqual(['20', '80']);
	});

	it('lays a vertical slider out as a column', () => {
		render(Slider, { type: 'single', value: 50, orientation: 'vertical' });
		expect(document.querySelector('[data-slot="slider"]')).toHaveAttribute('data-orientation', 'vertical');
		expect(document.querySelector('[data-slot="slider-track"]')).toHaveAttribute('data-orientation', 'vertical');
		expect(screen.getAllByRole('slider')).toHaveLength(1);
	});
});
