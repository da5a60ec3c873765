import { fireEvent, render, screen } from '@testing-library/svelte';
import { describe, expect, it, vi } from 'vitest';
import AccentTool from './accent_tool.svelte';

function setup(props: Partial<Record<string, unknown>> = {}) {
	const callbacks = {
		on_format: vi.fn(),
		on_preview: vi.fn(),
		on_commit: vi.fn(),
		on_reset: vi.fn(),
		on_copy: vi.fn()
	};
	const view = render(AccentTool, {
		props: {
			value: '#FFF3A0',
			before: '#3366CC',
			overridden: true,
			background: '#FFFFFF',
			format: 'hex',
			palette: ['#3366CC'],
			...callbacks,
			...props
		}
	});
	return { ...view, ...callbacks };
}

describe('AccentTool', () => {
	it('warns about a light yellow on white, and hides the warning again at 3:1', async () => {
		const { rerender, container } = setup();
		expect(container.querySelector('[data-entry-id="appearance.accent_color"]')).not.toBeNull();
		expect(screen.getByRole('status')).toHaveTextContent(
			'This accent stands 1.1:1 against the background. Buttons and focus rings need 3:1 to stay visible.'
		);
		await rerender({ value: '#767676' });
		expect(screen.queryByRole('status')).toBeNull();
		await rerender({ value: '#FFF3A0', background: 'not a colour' });
		expect(screen.queryByRole('status')).toBeNull();
	});

	it('offers "Reset to preset" only while the accent is overridden', async () => {
		const { on_reset, rerender } = setup();
		await fireEvent.click(screen.getByRole('button', { name: 'Reset to preset' }));
		expect(on_reset).toHaveBeenCalledOnce();
		await rerender({ overridden: false });
		expect(screen.queryByRole('button', { name: 'Reset to preset' })).toBeNull();
	});

	it('switches the format in its group and edits an opaque accent', async () => {
		const { on_format, on_commit } = setup();
		const group = screen.getByRole('group', { name: 'Color format' });
		expect(group).toBeInTheDocument();
		await fireEvent.click(screen.getByRole('radio', { name: 'OKLCH' }));
		expect(on_format).toHaveBeenCalledExactlyOnceWith('oklch');
		// The chosen format clicked again keeps it.
		await fireEvent.click(screen.getByRole('radio', { name: 'HEX / RGB' }));
		expect(on_format).toHaveBeenCalledTimes(1);
		expect(screen.queryByRole('slider', { name: 'Accent color: opacity' })).toBeNull();
		const field = screen.getByRole('textbox', { name: 'Accent color value' });
		await fireEvent.input(field, { target: { value: '#3366cc80' } });
		await fireEvent.keyDown(field, { key: 'Enter' });
		expect(on_commit).toHaveBeenCalledExactlyOnceWith('#3366CC');
	});
});
