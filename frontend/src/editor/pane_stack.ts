import { css_zoom } from './code_block/code_block_ui';

/**
 * The panes of one host element, all laid out in the same box (the note editor view's styles). A
 * hidden pane stays laid out: it is moved out of view and keeps the size it had, so that a switch
 * lays out nothing inside either pane and a resized window lays out only the pane on screen.
 *
 * Each pane sits in the one slot of a holder of its own (a shadow host without a box of its own),
 * and a hidden pane's slot is out of the keyboard's order (tabindex -1): Tab never reaches a
 * control inside a hidden pane, which `inert` or `visibility` would also give, but by styling
 * every element of the pane again. One holder per pane, not one shadow root for all of them:
 * WebKit styles every pane of a shadow host again whenever a slot in it comes, goes or is filled,
 * some 6 s with a 1 MB note in one of them, at each new pane and each closed one.
 */
export class PaneStack {
	readonly #host: HTMLElement;
	readonly #holders = new WeakMap<HTMLElement, { holder: HTMLElement; slot: HTMLSlotElement }>();

	constructor(host: HTMLElement) {
		this.#host = host;
	}

	/** Puts the pane into the host, shown, unless it is there already. */
	add(pane: HTMLElement): void {
		const held = this.#holders.get(pane);
		if (held !== undefined && held.holder.parentElement === this.#host && pane.parentElement === held.holder) return;
		const holder = document.createElement('div');
		holder.style.display = 'contents';
		const slot = document.createElement('slot');
		holder.attachShadow({ mode: 'open' }).append(slot);
		holder.append(pane);
		this.#holders.set(pane, { holder, slot });
		this.#host.append(holder);
	}

	show(pane: HTMLElement): void {
		if (!pane.hidden) return;
		pane.hidden = false;
		pane.removeAttribute('aria-hidden');
		this.#holders.get(pane)?.slot.removeAttribute('tabindex');
		// Back in the host's box; the same size unless the window changed meanwhile.
		for (const side of FROZEN) pane.style.removeProperty(side);
	}

	hide(pane: HTMLElement): void {
		if (pane.hidden) return;
		if (this.#holders.get(pane)?.holder.parentElement === this.#host) freeze_size(pane);
		pane.hidden = true;
		pane.setAttribute('aria-hidden', 'true');
		this.#holders.get(pane)?.slot.setAttribute('tabindex', '-1');
	}

	remove(pane: HTMLElement): void {
		pane.remove();
		this.#holders.get(pane)?.holder.remove();
		this.#holders.delete(pane);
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
