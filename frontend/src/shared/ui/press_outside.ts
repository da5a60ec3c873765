import { fireEvent } from '@testing-library/svelte';

const pause = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

/**
 * A primary press on `target`, far from any content box (jsdom lays everything out at 0×0).
 * The headless library arms its outside-press handling a moment after opening and settles a
 * press after a short debounce, so the helper waits on both sides.
 */
export async function press_outside(target: Element): Promise<void> {
	await pause(30);
	const at = { clientX: 500, clientY: 500, button: 0, pointerType: 'mouse' };
	await fireEvent.pointerDown(target, at);
	await fireEvent.pointerUp(target, at);
	await fireEvent.click(target, at);
	await pause(30);
}
