import { fireEvent, render, screen, waitFor } from '@testing-library/svelte';
import { afterEach, describe, expect, it, vi } from 'vitest';
import ColorPicker from './color_picker.svelte';

function setup(props: Partial<Record<string, unknown>> = {}) {
	const on_preview = vi.fn();
	const on_commit = vi.fn();
	const on_copy = vi.fn();
	const view = render(ColorPicker, {
		props: {
			value: '#336699',
			before: '#112233',
			alpha: false,
			format: 'hex',
			palette: [],
			label: 'Link',
			on_preview,
			on_commit,
			on_copy,
			...props
		}
	});
	return { ...view, on_preview, on_commit, on_copy };
}

/** Lays an element out at 0,0 with the size, as jsdom has no layout. */
function lay_out(element: HTMLElement, width: number, height: number) {
	element.getBoundingClientRect = () => new DOMRect(0, 0, width, height);
}

const area = () => screen.getByRole('slider', { name: 'Link: saturation and brightness' });
const hue = () => screen.getByRole('slider', { name: 'Link: hue' });
const field = () => screen.getByRole('textbox', { name: 'Link value' }) as HTMLInputElement;

afterEach(() => vi.useRealTimers());

describe('ColorPicker value field', () => {
	it('refuses a word that is no colour, keeps the text, and commits a short hex as the full one', async () => {
		const { on_commit } = setup();
		await fireEvent.input(field(), { target: { value: 'teal' } });
		await fireEvent.keyDown(field(), { key: 'Enter' });
		expect(screen.getByRole('alert')).toHaveTextContent('Not a color. Use #RRGGBB, rgb(), hsl() or oklch().');
		expect(field().value).toBe('teal');
		expect(field()).toHaveAttribute('aria-invalid', 'true');
		expect(on_commit).not.toHaveBeenCalled();

		await fireEvent.input(field(), { target: { value: '#0f0' } });
		expect(screen.queryByRole('alert')).toBeNull();
		await fireEvent.blur(field());
		expect(on_commit).toHaveBeenCalledExactlyOnceWith('#00FF00');
		expect(field().value).toBe('#00FF00');
	});

	it('drops a draft on Escape without letting the key reach the popover', async () => {
		setup();
		const outer = vi.fn();
		document.addEventListener('keydown', outer);
		await fireEvent.input(field(), { target: { value: '#zz' } });
		await fireEvent.keyDown(field(), { key: 'Escape' });
		expect(field().value).toBe('#336699');
		expect(outer).not.toHaveBeenCalled();
		// Without a draft, Escape is left to the popover.
		await fireEvent.keyDown(field(), { key: 'Escape' });
		expect(outer).toHaveBeenCalledOnce();
		document.removeEventListener('keydown', outer);
	});

	it.each([
		['hex', '#336699'],
		['hsl', 'hsl(210 50% 40%)'],
		['oklch', 'oklch(49.9% 0.099 250.4)']
	])('shows and copies the colour in %s', async (format, text) => {
		const { on_copy } = setup({ format });
		expect(field().value).toBe(text);
		await fireEvent.click(screen.getByRole('button', { name: 'Copy color' }));
		expect(on_copy).toHaveBeenCalledWith(text);
	});
});

describe('ColorPicker dragging', () => {
	it('starts the saturation of a grey from the hue chosen before, not from red', async () => {
		const { on_commit } = setup({ value: '#808080' });
		lay_out(hue(), 360, 12);
		await fireEvent.pointerDown(hue(), { button: 0, clientX: 200, pointerId: 1 });
		await fireEvent.pointerUp(hue(), { pointerId: 1 });
		expect(hue()).toHaveAttribute('aria-valuetext', '200°');
		expect(on_commit).toHaveBeenLastCalledWith('#808080');

		lay_out(area(), 100, 100);
		await fireEvent.pointerDown(area(), { button: 0, clientX: 100, clientY: 0, pointerId: 1 });
		await fireEvent.pointerUp(area(), { pointerId: 1 });
		// Hue 200 at full saturation and brightness.
		expect(on_commit).toHaveBeenLastCalledWith('#00AAFF');
	});

	it('previews at most once a frame with the latest colour, and commits on release', async () => {
		const { on_preview, on_commit } = setup({ value: '#FF0000' });
		lay_out(area(), 100, 100);
		await fireEvent.pointerDown(area(), { button: 0, clientX: 0, clientY: 0, pointerId: 1 });
		await fireEvent.pointerMove(area(), { clientX: 50, clientY: 0, pointerId: 1 });
		await fireEvent.pointerMove(area(), { clientX: 100, clientY: 50, pointerId: 1 });
		await waitFor(() => expect(on_preview).toHaveBeenCalled());
		expect(on_preview).toHaveBeenCalledExactlyOnceWith('#800000');
		await fireEvent.pointerUp(area(), { pointerId: 1 });
		expect(on_commit).toHaveBeenCalledExactlyOnceWith('#800000');
		expect(area()).toHaveAttribute('aria-valuetext', 'Saturation 100%, Brightness 50%');
	});

	it('ignores a secondary button', async () => {
		const { on_commit } = setup();
		lay_out(area(), 100, 100);
		await fireEvent.pointerDown(area(), { button: 2, clientX: 10, clientY: 10, pointerId: 1 });
		await fireEvent.pointerUp(area(), { pointerId: 1 });
		expect(on_commit).not.toHaveBeenCalled();
	});

	it('keeps a dragged colour while the value from outside lags behind, then adopts a new one', async () => {
		const { rerender } = setup({ value: '#FF0000' });
		lay_out(area(), 100, 100);
		await fireEvent.pointerDown(area(), { button: 0, clientX: 100, clientY: 50, pointerId: 1 });
		await rerender({ value: '#00FF00' });
		expect(field().value).toBe('#800000');
		await fireEvent.pointerUp(area(), { pointerId: 1 });
		await rerender({ value: '#0000FF' });
		expect(field().value).toBe('#0000FF');
	});
});

describe('ColorPicker keys', () => {
	it('moves with the arrows, ten times with Shift, and commits 250 ms after the last key', async () => {
		vi.useFakeTimers();
		const { on_commit } = setup({ value: '#808080' });
		await fireEvent.keyDown(area(), { key: 'ArrowRight', shiftKey: true });
		await fireEvent.keyDown(area(), { key: 'ArrowDown' });
		expect(area()).toHaveAttribute('aria-valuetext', 'Saturation 10%, Brightness 49%');
		vi.advanceTimersByTime(249);
		expect(on_commit).not.toHaveBeenCalled();
		await fireEvent.keyDown(area(), { key: 'ArrowUp' });
		vi.advanceTimersByTime(249);
		expect(on_commit).not.toHaveBeenCalled();
		vi.advanceTimersByTime(1);
		expect(on_commit).toHaveBeenCalledExactlyOnceWith('#807373');
		await fireEvent.keyDown(hue(), { key: 'ArrowRight', shiftKey: true });
		expect(hue()).toHaveAttribute('aria-valuetext', '10°');
	});

	it('names its sliders and shows the opacity slider only with alpha', () => {
		const { unmount } = setup({ value: '#33669980', alpha: true });
		expect(area()).toHaveAttribute('aria-roledescription', '2D color area');
		expect(area()).toHaveAttribute('aria-valuenow', '67');
		expect(hue()).toHaveAttribute('aria-valuemax', '359');
		const opacity = screen.getByRole('slider', { name: 'Link: opacity' });
		expect(opacity).toHaveAttribute('aria-valuetext', '50%');
		expect(field().value).toBe('#33669980');
		unmount();
		setup({ value: '#33669980', alpha: false });
		expect(screen.queryByRole('slider', { name: 'Link: opacity' })).toBeNull();
		expect(field().value).toBe('#336699');
	});
});

describe('ColorPicker swatches', () => {
	it('marks the palette colour equal to the current one, whatever its case, and sets a picked one with the alpha kept', async () => {
		const { on_commit } = setup({ value: '#AABBCC80', alpha: true, palette: ['#aabbcc80', '#123456'] });
		const [first, second] = screen.getAllByRole('button', { name: /^Palette color/ });
		expect(first).toHaveAccessibleName('Palette color 1: #aabbcc80');
		expect(first).toHaveAttribute('aria-pressed', 'true');
		expect(second).toHaveAttribute('aria-pressed', 'false');
		await fireEvent.click(second);
		expect(on_commit).toHaveBeenCalledExactlyOnceWith('#12345680');
		expect(second).toHaveAttribute('aria-pressed', 'false');
	});

	it('leaves the palette out when it is empty, and restores the before colour', async () => {
		const { on_commit } = setup();
		expect(screen.queryByRole('group', { name: 'Palette tokens' })).toBeNull();
		await fireEvent.click(screen.getByRole('button', { name: 'Restore #112233' }));
		expect(on_commit).toHaveBeenCalledExactlyOnceWith('#112233');
		expect(field().value).toBe('#112233');
	});
});
