import type { Mark } from '@milkdown/prose/model';
import { Plugin, PluginKey, TextSelection } from '@milkdown/prose/state';
import type { EditorView } from '@milkdown/prose/view';
import { TooltipProvider } from '@milkdown/plugin-tooltip';
import { $prose } from '@milkdown/utils';
import { icon_element, type IconName } from '../code_block/icons';

export const link_tooltip_key = new PluginKey('custom-link-tooltip');

export const HOVER_DELAY_MS = 50;

export type LinkTooltipMode = 'idle' | 'preview' | 'edit';

export interface CurrentLink {
	mark: Mark;
	from: number;
	to: number;
	display_text: string;
}

/** The first text of the block under `pos` that carries the same link as the node there. */
export function link_at(view: EditorView, pos: number): CurrentLink | null {
	const $pos = view.state.doc.resolve(pos);
	const node = $pos.parent.maybeChild($pos.index());
	const mark = node?.marks.find((candidate) => candidate.type.name === 'link');
	if (mark === undefined) return null;
	let found: CurrentLink | null = null;
	const start = $pos.start();
	$pos.parent.forEach((child, offset) => {
		if (found !== null || !child.isText) return;
		const same = child.marks.find(
			(candidate) => candidate.type.name === 'link' && candidate.attrs.href === mark.attrs.href
		);
		if (same !== undefined) {
			found = { mark: same, from: start + offset, to: start + offset + child.nodeSize, display_text: child.text ?? '' };
		}
	});
	return found;
}

function button(classes: string, icon: IconName, size: number): HTMLButtonElement {
	const element = document.createElement('button');
	element.type = 'button';
	element.className = `button ${classes}`;
	element.append(icon_element(icon, size));
	return element;
}

function field_row(label: string, input: HTMLInputElement, ...rest: HTMLElement[]): HTMLDivElement {
	const row = document.createElement('div');
	row.className = 'link-edit-field-row';
	const text = document.createElement('span');
	text.className = 'link-edit-field-label';
	text.textContent = label;
	row.append(text, input, ...rest);
	return row;
}

function input(placeholder: string): HTMLInputElement {
	const element = document.createElement('input');
	element.className = 'input-area';
	element.placeholder = placeholder;
	return element;
}

/** The hover card over links with copy, edit and remove, and the form that edits a link. */
export class LinkTooltipView {
	mode: LinkTooltipMode = 'idle';
	current: CurrentLink | null = null;
	over_card = false;
	readonly preview: TooltipProvider;
	readonly edit: TooltipProvider;
	readonly #display = document.createElement('span');
	readonly #text_input = input('Display text...');
	readonly #link_input = input('URL or path...');
	#timer: ReturnType<typeof setTimeout> | null = null;
	readonly #abort = new AbortController();

	constructor(readonly view: EditorView) {
		const preview_card = document.createElement('div');
		preview_card.className = 'milkdown-link-preview';
		const preview_inner = document.createElement('div');
		preview_inner.className = 'link-preview';
		this.#display.className = 'link-display';
		const copy = button('link-icon', 'link', 16);
		const edit = button('link-edit-button', 'pencil', 14);
		const remove = button('link-remove-button', 'trash-2', 14);
		preview_inner.append(copy, this.#display, edit, remove);
		preview_card.append(preview_inner);

		const edit_card = document.createElement('div');
		edit_card.className = 'milkdown-link-edit';
		const edit_inner = document.createElement('div');
		edit_inner.className = 'link-edit';
		const separator = document.createElement('div');
		separator.className = 'link-edit-separator';
		const confirm = button('confirm', 'check', 14);
		edit_inner.append(field_row('Text', this.#text_input), separator, field_row('Link', this.#link_input, confirm));
		edit_card.append(edit_inner);

		const root = view.dom.parentElement ?? undefined;
		this.preview = new TooltipProvider({ content: preview_card, debounce: 0, shouldShow: () => false, root });
		this.edit = new TooltipProvider({ content: edit_card, debounce: 0, shouldShow: () => false, root });
		this.preview.element.dataset.show = 'false';
		this.edit.element.dataset.show = 'false';
		// The provider puts its card in the page only from editor updates, which this plugin shows
		// and hides itself: the cards go in with the view.
		(root ?? view.dom.ownerDocument.body).append(this.preview.element, this.edit.element);
		this.edit.onHide = () => requestAnimationFrame(() => this.view.focus());

		const signal = this.#abort.signal;
		for (const control of [copy, edit, remove, confirm])
			control.addEventListener('mousedown', (event) => event.preventDefault(), { signal });
		copy.addEventListener('click', () => this.copy(), { signal });
		edit.addEventListener('click', () => this.start_edit(), { signal });
		remove.addEventListener('click', () => this.remove(), { signal });
		confirm.addEventListener('click', () => this.confirm(), { signal });
		for (const field of [this.#text_input, this.#link_input]) {
			field.addEventListener(
				'keydown',
				(event) => {
					event.stopPropagation();
					if (event.key === 'Enter') {
						event.preventDefault();
						this.confirm();
					} else if (event.key === 'Escape') {
						event.preventDefault();
						this.close();
					}
				},
				{ signal }
			);
		}
		preview_card.addEventListener('pointerenter', () => (this.over_card = true), { signal });
		preview_card.addEventListener('pointerleave', () => (this.over_card = false), { signal });
		view.dom.addEventListener('pointermove', (event) => this.#hovered(event), { signal });
		view.dom.addEventListener('pointerleave', () => this.#left(), { signal });
	}

	update(view: EditorView): void {
		if (this.mode !== 'edit' || this.current === null) return;
		const { selection } = view.state;
		if (
			selection instanceof TextSelection &&
			!(selection.from === this.current.from && selection.to === this.current.to)
		)
			this.close();
	}

	destroy(): void {
		this.#cancel_wait();
		this.#abort.abort();
		this.preview.destroy();
		this.edit.destroy();
		this.preview.element.remove();
		this.edit.element.remove();
	}

	copy(): void {
		const href = String(this.current?.mark.attrs.href ?? '');
		if (href !== '') navigator.clipboard?.writeText(href).catch(() => {});
	}

	remove(): void {
		const link = this.current;
		if (link === null) return;
		this.view.dispatch(this.view.state.tr.removeMark(link.from, link.to, link.mark));
		this.close();
	}

	start_edit(): void {
		const link = this.current;
		if (link === null) return;
		this.mode = 'edit';
		this.#text_input.value = link.display_text;
		this.#link_input.value = String(link.mark.attrs.href ?? '');
		this.#hide(this.preview);
		this.#show(this.edit, link);
		requestAnimationFrame(() => {
			this.#text_input.focus();
			this.#text_input.select();
		});
	}

	confirm(): void {
		const link = this.current;
		if (link === null) return this.close();
		const text = this.#text_input.value.trim();
		const target = this.#link_input.value.trim();
		if (text === '' && target === '') return this.close();
		const new_text = text === '' ? target : text;
		const old_href = String(link.mark.attrs.href ?? '');
		const link_type = link.mark.type;
		let tr = this.view.state.tr;
		if (new_text !== link.display_text) {
			tr = tr.insertText(new_text, link.from, link.to);
			const end = link.from + new_text.length;
			tr = tr.removeMark(link.from, end, link_type);
			tr = tr.addMark(
				link.from,
				end,
				link_type.create({ ...link.mark.attrs, href: target !== old_href ? target : old_href })
			);
		} else if (target !== old_href) {
			tr = tr.removeMark(link.from, link.to, link.mark);
			tr = tr.addMark(link.from, link.to, link_type.create({ ...link.mark.attrs, href: target }));
		}
		if (tr.docChanged) this.view.dispatch(tr);
		this.close();
	}

	close(): void {
		const was_editing = this.mode === 'edit';
		this.mode = 'idle';
		this.current = null;
		this.#hide(this.preview);
		if (was_editing || this.edit.element.dataset.show !== 'false') this.#hide(this.edit);
	}

	#hovered(event: PointerEvent): void {
		if (this.mode === 'edit' || !this.view.hasFocus()) return;
		// Only a pointer over a link looks for the link's position: finding it costs a long note
		// tens of milliseconds, which a pointer resting on text has no use for.
		if (!this.#over_link(event.target)) {
			if (this.mode === 'preview') this.#left();
			else this.#cancel_wait();
			return;
		}
		this.#cancel_wait();
		const { clientX, clientY } = event;
		this.#timer = setTimeout(() => {
			this.#timer = null;
			const at = this.view.posAtCoords({ left: clientX, top: clientY });
			const link = at === null ? null : link_at(this.view, at.pos);
			if (link !== null) {
				this.current = link;
				this.mode = 'preview';
				this.#display.textContent = String(link.mark.attrs.href ?? '');
				this.#show(this.preview, link);
			} else if (!this.over_card && this.mode === 'preview') this.close();
		}, HOVER_DELAY_MS);
	}

	#over_link(target: EventTarget | null): boolean {
		const link = target instanceof Element ? target.closest('a') : null;
		return link !== null && this.view.dom.contains(link);
	}

	#left(): void {
		if (this.mode === 'edit') return;
		this.#cancel_wait();
		this.#timer = setTimeout(() => {
			this.#timer = null;
			if (!this.over_card && this.mode === 'preview') this.close();
		}, HOVER_DELAY_MS);
	}

	#cancel_wait(): void {
		if (this.#timer !== null) clearTimeout(this.#timer);
		this.#timer = null;
	}

	#show(provider: TooltipProvider, link: CurrentLink): void {
		const view = this.view;
		provider.show(
			{
				getBoundingClientRect: () => {
					const start = view.coordsAtPos(link.from);
					const end = view.coordsAtPos(link.to);
					const left = Math.min(start.left, end.left);
					const top = Math.min(start.top, end.top);
					return new DOMRect(
						left,
						top,
						Math.max(start.right, end.right) - left,
						Math.max(start.bottom, end.bottom) - top
					);
				}
			},
			view
		);
		provider.element.dataset.show = 'true';
	}

	#hide(provider: TooltipProvider): void {
		provider.hide();
		provider.element.dataset.show = 'false';
	}
}

export const link_tooltip_plugin = $prose(
	() =>
		new Plugin({
			key: link_tooltip_key,
			view: (view) => new LinkTooltipView(view)
		})
);
