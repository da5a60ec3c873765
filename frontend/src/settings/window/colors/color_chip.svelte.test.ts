import { fireEvent, render, screen } from '@testing-library/svelte';
import { describe, expect, it, vi } from 'vitest';
import ColorChip from './color_chip.svelte';

function setup(props: Partial<Record<string, unknown>> = {}) {
	const on_commit = vi.fn();
	const view = render(ColorChip, {
		props: {
			value: '#AABBCC',
			inherited: false,
			alpha: false,
			format: 'hex',
			palette: [],
			label: 'Link color',
			on_preview: vi.fn(),
			on_commit,
			on_copy: vi.fn(),
			...props
		}
	});
	return { ...view, on_commit };
}

describe('ColorChip', () => {
	it.each([
		[false, 'hex', 'Link color, #AABBCC, opens color picker', '#AABBCC'],
		[true, 'hex', 'Link color, inherited, #AABBCC, opens color picker', 'Inherited'],
		[false, 'hsl', 'Link color, hsl(210 25% 73%), opens color picker', 'hsl(210 25% 73%)']
	])('inherited %s in %s is named "%s" and shows %s', (inherited, format, name, shown) => {
		setup({ inherited, format });
		const chip = screen.getByRole('button', { name });
		expect(chip).toHaveTextContent(shown);
	});

	it('restores the colour it had when its popover opened, after several changes', async () => {
		const { on_commit, rerender } = setup();
		await fireEvent.click(screen.getByRole('button', { name: /opens color picker/ }));
		const field = await screen.findByRole('textbox', { name: 'Link color value' });
		for (const typed of ['#111111', '#222222']) {
			await fireEvent.input(field, { target: { value: typed } });
			await fireEvent.keyDown(field, { key: 'Enter' });
			await rerender({ value: typed });
		}
		expect(on_commit.mock.calls).toEqual([['#111111'], ['#222222']]);
		await fireEvent.click(screen.getByRole('button', { name: 'Restore #AABBCC' }));
		expect(on_commit).toHaveBeenLastCalledWith('#AABBCC');
	});
});
