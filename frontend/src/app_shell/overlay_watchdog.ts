// An overlay that closes without its library cleaning up (a closing animation cut short, a
// component destroyed mid-close) leaves the body with pointer-events: none and the page dead.
// The watchdog notices that state shortly after overlays settle and undoes it.

export const WATCHED_ATTRIBUTE = 'data-state';
export const STRANDED_MARKER = 'data-stranded-overlay';
export const CHECK_DELAY_MS = 600;
export const BODY_LOCK_PROPERTIES = [
	'pointer-events',
	'overflow',
	'padding-right',
	'margin-right',
	'--scrollbar-width'
] as const;

export type StopWatchdog = () => void;

function is_overlay_element(element: Element): boolean {
	if (!element.hasAttribute(WATCHED_ATTRIBUTE)) return false;
	return element
		.getAttributeNames()
		.some((name) => name.startsWith('data-') && (name.endsWith('-content') || name.endsWith('-overlay')));
}

function check_for_stranded_overlays(): void {
	const overlays = Array.from(document.querySelectorAll(`[${WATCHED_ATTRIBUTE}]`)).filter(is_overlay_element);
	const any_open = overlays.some((element) => element.getAttribute(WATCHED_ATTRIBUTE) === 'open');
	if (any_open || document.body.style.pointerEvents !== 'none') return;
	for (const element of overlays) element.setAttribute(STRANDED_MARKER, '');
	for (const property of BODY_LOCK_PROPERTIES) document.body.style.removeProperty(property);
}

export function start_overlay_watchdog(): StopWatchdog {
	if (typeof document === 'undefined' || typeof MutationObserver === 'undefined' || !document.body) {
		return () => {};
	}
	let timer: ReturnType<typeof setTimeout> | null = null;
	const observer = new MutationObserver((records) => {
		for (const record of records) {
			const target = record.target;
			if (target instanceof Element && target.getAttribute(WATCHED_ATTRIBUTE) === 'open') {
				target.removeAttribute(STRANDED_MARKER);
			}
		}
		// The first change of a burst fixes the check time; later changes must not postpone it.
		if (timer !== null) return;
		timer = setTimeout(() => {
			timer = null;
			check_for_stranded_overlays();
		}, CHECK_DELAY_MS);
	});
	observer.observe(document.body, { subtree: true, attributes: true, attributeFilter: [WATCHED_ATTRIBUTE] });
	return () => {
		observer.disconnect();
		if (timer !== null) clearTimeout(timer);
		timer = null;
	};
}
