/** A name the rename may send: not blank, one segment, and another than the current one. */
export function is_valid_note_name(name: string, current_name: string): boolean {
	const trimmed = name.trim();
	return trimmed !== '' && !trimmed.includes('/') && trimmed !== current_name;
}
