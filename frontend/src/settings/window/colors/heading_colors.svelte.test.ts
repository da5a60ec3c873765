import { fireEvent, render, screen } from '@testing-library/svelte';
import { describe, expect, it, vi } from 'vitest';
import { HEADING_COLOR_FIELDS } from '../../../theme/theme_model';
import HeadingColors from './heading_colors.svelte';
import ThemeColorRow from './theme_color_row.svelte';

const rows = HEADING_COLOR_FIELDS.map((field, index) => ({
	level: index + 1,
	field,
	entry_id: `appearance.${field}`,
	value: index === 0 ? '#AA0000' : '#808080',
	inherited: index !== 0,
	size: [2.5, 1.75, 1.375, 1.125, 1, 0.875][index]
}));

describe('HeadingColors', () => {
	it('shows each level with its sample in its colour, size and weight, and marks the rows for search', () => {
		const { container } = render(HeadingColors, {
			props: {
				rows,
				weight: 600,
				format: 'hex',
				palette: [],
				on_preview: vi.fn(),
				on_commit: vi.fn(),
				on_inherit_change: vi.fn(),
				on_copy: vi.fn()
			}
		});
		const first = container.querySelector('[data-entry-id="appearance.heading_1_color"]') as HTMLElement;
		const sample = screen.getByText('Document Title & Main Subject');
		expect(first).toContainElement(sample);
		expect(sample.style.color).toBe('rgb(170, 0, 0)');
		expect(sample.style.fontSize).toBe('1.5rem');
		expect(sample.style.fontWeight).toBe('600');
		expect(screen.getByText('Component Specification').style.fontSize).toBe('1.125rem');
		expect(screen.getByText('Fine Print & Annotations')).toHaveClass('HeadingColors__sample--small-caps');
		expect(screen.getByText('Component Specification')).not.toHaveClass('HeadingColors__sample--small-caps');
		expect(screen.getByRole('button', { name: 'H1 color, #AA0000, opens color picker' })).toBeInTheDocument();
		expect(screen.getByRole('button', { name: 'H2 color, inherited, #808080, opens color picker' })).toHaveTextContent(
			'Inherited'
		);
	});

	it('reports inherit changes with the field', async () => {
		const on_inherit_change = vi.fn();
		render(HeadingColors, {
			props: {
				rows,
				weight: 500,
				format: 'hex',
				palette: [],
				on_preview: vi.fn(),
				on_commit: vi.fn(),
				on_inherit_change,
				on_copy: vi.fn()
			}
		});
		const first = screen.getByRole('checkbox', { name: 'H1: inherit from the preset' });
		const third = screen.getByRole('checkbox', { name: 'H3: inherit from the preset' });
		expect(first).not.toBeChecked();
		expect(third).toBeChecked();
		await fireEvent.click(first);
		await fireEvent.click(third);
		expect(on_inherit_change.mock.calls).toEqual([
			['heading_1_color', true],
			['heading_3_color', false]
		]);
	});
});

describe('ThemeColorRow', () => {
	it.each([
		['fill', 'Aa'],
		['text', 'Aa'],
		['line', '']
	] as const)('draws a %s sample', (sample, text) => {
		const { container } = render(ThemeColorRow, {
			props: {
				id: 'appearance.bold_color',
				label: 'Bold',
				description: 'Strong text',
				note: 'This color wins over the Accent Color bold style.',
				value: '#123456',
				inherited: false,
				alpha: true,
				sample,
				format: 'hex',
				palette: [],
				on_preview: vi.fn(),
				on_commit: vi.fn(),
				on_inherit_change: vi.fn(),
				on_copy: vi.fn()
			}
		});
		const row = container.querySelector('[data-entry-id="appearance.bold_color"]') as HTMLElement;
		expect(row).toHaveTextContent('This color wins over the Accent Color bold style.');
		const shown = row.querySelector(`.ThemeColorRow__sample--${sample}`) as HTMLElement;
		expect(shown.textContent).toBe(text);
		expect(screen.getByRole('button', { name: 'Bold color, #123456, opens color picker' })).toBeInTheDocument();
		expect(screen.getByRole('checkbox', { name: 'Bold: inherit from the preset' })).not.toBeChecked();
	});
});
