// Moving and keeping the highlighted row of a list that the keyboard walks.

/** Keeps a highlighted row inside a list of the length; -1 for an empty list. */
export function clamp_highlight(index: number, length: number): number {
	if (length === 0) return -1;
	if (index < 0) return 0;
	return Math.min(index, length - 1);
}

/** One step up or down, wrapping around; from no highlight, down starts at the top and up at the bottom. */
export function move_highlight(index: number, step: 1 | -1, length: number): number {
	if (length === 0) return -1;
	if (index < 0) return step > 0 ? 0 : length - 1;
	return (index + step + length) % length;
}
