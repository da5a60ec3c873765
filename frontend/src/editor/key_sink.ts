export const is_text_field = (element: Element): boolean =>
	element instanceof HTMLInputElement ||
	element instanceof HTMLTextAreaElement ||
	(element instanceof HTMLElement && element.isContentEditable);

/** Puts text typed elsewhere into the field as if typed there. */
function type_into(field: Element, text: string): void {
	if (field instanceof HTMLInputElement || field instanceof HTMLTextAreaElement) {
		const start = field.selectionStart ?? field.value.length;
		field.setRangeText(text, start, field.selectionEnd ?? start, 'end');
		field.dispatchEvent(new Event('input', { bubbles: true }));
	} else {
		document.execCommand('insertText', false, text);
	}
}

/**
 * Takes the keyboard while panes change, so that keys pressed then never edit the pane being
 * left. What was typed into it goes to the field that takes the keyboard from it: the next pane
 * (the host types it in when it reveals the pane), or the find bar or palette opened meanwhile.
 * `on_taken` hears which field took it. Once the keyboard has gone on, the sink is hidden (its
 * text stays readable): a fixed box in the window's corner is repainted with what the keys change
 * in the note, and a frame repaints one box round all it paints, here most of the window. It stays
 * in the page: taken out from beside the editor host, it had WebKit style every element of every
 * pane again, seconds of a tab switch with long notes open.
 */
export function create_key_sink(pane_class: string, on_taken: (field: Element) => void): HTMLTextAreaElement {
	const sink = document.createElement('textarea');
	sink.className = 'NoteEditor__key-sink';
	sink.tabIndex = -1;
	sink.setAttribute('aria-hidden', 'true');
	sink.style.cssText =
		'position:fixed;top:0;left:0;width:1px;height:1px;opacity:0;border:0;padding:0;resize:none;pointer-events:none';
	sink.addEventListener('blur', (event) => {
		const target = event.relatedTarget;
		// Without an element to take them (the window lost the keyboard) the keys wait on.
		if (!(target instanceof Element)) return;
		sink.hidden = true;
		if (!is_text_field(target)) return;
		on_taken(target);
		if (sink.value === '' || target.closest(`.${pane_class}`) !== null) return;
		const typed = sink.value;
		sink.value = '';
		queueMicrotask(() => type_into(target, typed));
	});
	return sink;
}
