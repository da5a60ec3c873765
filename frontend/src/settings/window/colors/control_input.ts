import { KEY_COMMIT_DELAY_MS } from './color_picker_model';

/**
 * Keyboard changes of a colour control commit once the keys have rested; a later key starts the
 * wait again. `cancel` drops a wait that is still running (the control went away).
 */
export function create_key_commit(commit: () => void, delay_ms = KEY_COMMIT_DELAY_MS) {
	let timer: ReturnType<typeof setTimeout> | null = null;
	const cancel = () => {
		if (timer !== null) clearTimeout(timer);
		timer = null;
	};
	return {
		schedule() {
			cancel();
			timer = setTimeout(() => {
				timer = null;
				commit();
			}, delay_ms);
		},
		cancel
	};
}

/** The pointer's place along an element's width (and height), each 0 to 1. */
export function pointer_fraction(element: HTMLElement, event: PointerEvent): { x: number; y: number } {
	const rect = element.getBoundingClientRect();
	const fraction = (offset: number, size: number) => (size <= 0 ? 0 : Math.min(1, Math.max(0, offset / size)));
	return { x: fraction(event.clientX - rect.left, rect.width), y: fraction(event.clientY - rect.top, rect.height) };
}

/**
 * A primary-button drag on a colour control: the pointer is captured, every position until the
 * release goes to `follow` (as fractions of the element's size), and the release commits.
 */
export function create_pointer_drag(
	element: () => HTMLElement | undefined,
	follow: (place: { x: number; y: number }) => void,
	commit: () => void
) {
	let dragging = false;
	return {
		down(event: PointerEvent) {
			const target = element();
			if (event.button !== 0 || target === undefined) return;
			event.preventDefault();
			target.focus();
			target.setPointerCapture?.(event.pointerId);
			dragging = true;
			follow(pointer_fraction(target, event));
		},
		move(event: PointerEvent) {
			const target = element();
			if (dragging && target !== undefined) follow(pointer_fraction(target, event));
		},
		up(event: PointerEvent) {
			if (!dragging) return;
			dragging = false;
			element()?.releasePointerCapture?.(event.pointerId);
			commit();
		}
	};
}
