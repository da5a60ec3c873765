// Single-letter shortcuts of the launcher: N for a new file, O to open one.

export type LauncherKeyAction = 'new_file' | 'open_file';

function is_text_entry(target: EventTarget | null): boolean {
	if (!(target instanceof Element)) return false;
	if (target.closest('input, textarea, select')) return true;
	if (target instanceof HTMLElement && target.isContentEditable) return true;
	// Engines without isContentEditable (and jsdom) still carry the attribute.
	return target.closest('[contenteditable]:not([contenteditable="false"])') !== null;
}

export function launcher_key_action(event: KeyboardEvent): LauncherKeyAction | null {
	if (event.repeat || event.metaKey || event.ctrlKey || event.altKey) return null;
	if (is_text_entry(event.target)) return null;
	switch (event.key.toUpperCase()) {
		case 'N':
			return 'new_file';
		case 'O':
			return 'open_file';
		default:
			return null;
	}
}
