import { css_zoom } from './code_block/code_block_ui';

/**
 * The panes of one host element, all laid out in the same box (the note editor view's styles). A
 * hidden pane stays laid out: it is moved out of view and keeps the size it had, so that a switch
 * lays out nothing inside either pane and a resized window lays out only the pane on screen.
 *
 * Each pane sits in a slot of its own in the host's shadow root, and a hidden pane's slot is out
 * of the keyboard's order (tabindex -1): Tab never reaches a control inside a hidden pane, which
 * `inert` or `visibility` would also give, but by styling every element of the pane again.
 */
export class PaneStack {
	readonly #host: HTMLElement;
	readonly #slots = new WeakMap<HTMLElement, HTMLSlotElement>();
	#next_slot = 0;

	constructor(host: HTMLElement) {
		this.#host = host;
	}

	/** Puts the pane into the host, shown, unless it is there already. */
	add(pane: HTMLElement): void {
		if (pane.parentElement === this.#host) return;
		const root = this.#host.shadowRoot ?? this.#host.attachShadow({ mode: 'open' });
		const slot = document.createElement('slot');
		slot.name = `pane-${(this.#next_slot += 1)}`;
		root.append(slot);
		this.#slots.set(pane, slot);
		pane.slot = slot.name;
		this.#host.append(pane);
	}

	show(pane: HTMLElement): void {
		if (!pane.hidden) return;
		pane.hidden = false;
		pane.removeAttribute('aria-hidden');
		this.#slots.get(pane)?.removeAttribute('tabindex');
		// Back in the host's box; the same size unless the window changed meanwhile.
		for (const side of FROZEN) pane.style.removeProperty(side);
	}

	hide(pane: HTMLElement): void {
		if (pane.hidden) return;
		if (pane.parentElement === this.#host) freeze_size(pane);
		pane.hidden = true;
		pane.setAttribute('aria-hidden', 'true');
		this.#slots.get(pane)?.setAttribute('tabindex', '-1');
	}

	remove(pane: HTMLElement): void {
		pane.remove();
		this.#slots.get(pane)?.remove();
		this.#slots.delete(pane);
	}
}

const FROZEN = ['right', 'bottom', 'width', 'height'] as const;

/** The pane keeps its present size, whatever happens to the host's. */
function freeze_size(pane: HTMLElement): void {
	const { width, height } = pane.getBoundingClientRect();
	if (width === 0 && height === 0) return;
	const zoom = css_zoom(pane);
	pane.style.right = 'auto';
	pane.style.bottom = 'auto';
	pane.style.width = `${width / zoom}px`;
	pane.style.height = `${height / zoom}px`;
}
