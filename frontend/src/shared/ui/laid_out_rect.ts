import { observeElementRect, type Rect, type Virtualizer } from '@tanstack/svelte-virtual';

/**
 * A virtualizer's observer of its scroll element's size that reads the size only once the page has
 * laid it out, in the resize observer's first report: the library's own reads it as the list
 * mounts, which lays out the whole page then, before the rest of it (a note's pane) is in. Until
 * that report the list has no height and draws no row; the report comes before the frame is
 * painted. Without a resize observer, the library's own.
 */
export function observe_laid_out_rect<S extends Element, I extends Element>(
	instance: Virtualizer<S, I>,
	report: (rect: Rect) => void
): (() => void) | undefined {
	const element = instance.scrollElement;
	const view = instance.targetWindow;
	if (element === null || view === null || view.ResizeObserver === undefined)
		return observeElementRect(instance, report);
	const observer = new view.ResizeObserver(() => {
		report({ width: Math.round(element.clientWidth), height: Math.round(element.clientHeight) });
	});
	observer.observe(element, { box: 'content-box' });
	return () => observer.unobserve(element);
}
