// A page-wide, reference-counted lock on text selection, taken while something is dragged.

const PROPERTIES = ['user-select', '-webkit-user-select'] as const;

let open_locks = 0;
let saved_value: string | null = null;
// Raised by every reset, so that locks closed by a reset cannot release locks taken after it.
let generation = 0;

function body(): HTMLElement | null {
	return typeof document === 'undefined' ? null : document.body;
}

function inline_user_select(element: HTMLElement): string {
	for (const property of PROPERTIES) {
		const value = element.style.getPropertyValue(property);
		if (value !== '') return value;
	}
	return '';
}

function restore(element: HTMLElement | null): void {
	const value = saved_value ?? '';
	saved_value = null;
	if (element === null) return;
	for (const property of PROPERTIES) {
		if (value === '') element.style.removeProperty(property);
		else element.style.setProperty(property, value);
	}
}

export function lock_user_select(): () => void {
	const element = body();
	if (element === null) return () => {};
	if (open_locks === 0) saved_value = inline_user_select(element);
	open_locks += 1;
	for (const property of PROPERTIES) element.style.setProperty(property, 'none');
	const taken_in = generation;
	let released = false;
	return () => {
		if (released) return;
		released = true;
		if (taken_in !== generation || open_locks === 0) return;
		open_locks -= 1;
		if (open_locks === 0) restore(body());
	};
}

let release_installed = false;

function release_left_behind(event: Event): void {
	if ('buttons' in event && typeof event.buttons === 'number' && event.buttons !== 0) return;
	const element = body();
	const stuck = element !== null && inline_user_select(element) === 'none';
	if (open_locks === 0 && !stuck) return;
	open_locks = 0;
	generation += 1;
	restore(element);
}

const RELEASE_EVENTS = ['pointerup', 'pointercancel', 'blur'] as const;

/** Resets a lock that a drag left behind when the pointer is let go or the window loses focus. */
export function start_user_select_release(): () => void {
	if (release_installed || typeof window === 'undefined') return () => {};
	release_installed = true;
	for (const name of RELEASE_EVENTS) window.addEventListener(name, release_left_behind);
	let stopped = false;
	return () => {
		if (stopped) return;
		stopped = true;
		for (const name of RELEASE_EVENTS) window.removeEventListener(name, release_left_behind);
		release_installed = false;
	};
}
