/** Shift, Meta, Control or Alt held. */
export function has_modifier(event: KeyboardEvent | MouseEvent): boolean {
	return event.shiftKey || event.metaKey || event.ctrlKey || event.altKey;
}
