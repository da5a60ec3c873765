// The geometry of dragging a tab along the strip or out of it.

export const DRAG_THRESHOLD_PX = 5;
export const TEAR_OFF_DISTANCE_PX = 40;

export type DragMode = 'reorder' | 'tear_off';

/** A press becomes a drag once the pointer is more than 5 px from where it went down. */
export function passes_threshold(origin: { x: number; y: number }, x: number, y: number): boolean {
	return Math.hypot(x - origin.x, y - origin.y) > DRAG_THRESHOLD_PX;
}

/** Tearing off once the pointer is more than 40 px outside the strip on any side. */
export function drag_mode(
	rect: { top: number; bottom: number; left: number; right: number } | null,
	x: number,
	y: number
): DragMode {
	if (rect === null) return 'tear_off';
	const outside = Math.max(rect.top - y, y - rect.bottom, rect.left - x, x - rect.right);
	return outside > TEAR_OFF_DISTANCE_PX ? 'tear_off' : 'reorder';
}
