// The geometry of scrolling the strip with its two buttons.

export const MIN_SCROLL_STEP_PX = 120;

/** Which way the strip can still scroll; a pixel short of the end counts as the end. */
export function scroll_flags(
	offset: number,
	scroll_width: number,
	visible_width: number
): { left: boolean; right: boolean } {
	return { left: offset > 0, right: offset < scroll_width - visible_width - 1 };
}

/** One click scrolls by 80 % of what is visible, never less than 120 px. */
export function scroll_step(visible_width: number): number {
	return Math.round(Math.max(MIN_SCROLL_STEP_PX, visible_width * 0.8));
}
