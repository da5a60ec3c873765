import { computePosition, flip, offset, shift, size } from '@floating-ui/dom';
import { Plugin, PluginKey, type EditorState } from '@milkdown/prose/state';
import type { EditorView } from '@milkdown/prose/view';
import { $prose } from '@milkdown/utils';
import { filter_slash_items, type SlashItem } from './slash_items';

export const slash_command_key = new PluginKey('slash-command');

export interface SlashTrigger {
	query: string;
	/** Start of the text block's content, where the item takes effect. */
	from: number;
}

/** A "/" as the first visible character before the caret, in a text block outside code and lists. */
export function slash_trigger(state: EditorState): SlashTrigger | null {
	const { selection } = state;
	if (!selection.empty) return null;
	const $from = selection.$from;
	const block = $from.parent;
	if (!block.isTextblock || block.type.spec.code) return null;
	for (let depth = $from.depth - 1; depth > 0; depth -= 1) {
		if ($from.node(depth).type.name === 'list_item') return null;
	}
	const before = block.textBetween(0, $from.parentOffset, '\n', '\ufffc');
	const found = /^\s*\/([\s\S]*)$/.exec(before);
	if (found === null) return null;
	return { query: found[1].trim(), from: $from.start() };
}

interface MenuState {
	active: boolean;
	query: string;
	from: number;
	selected_index: number;
	filtered: SlashItem[];
}

const CLOSED: MenuState = { active: false, query: '', from: -1, selected_index: 0, filtered: [] };

class SlashMenuView {
	readonly menu: HTMLDivElement;
	#state: MenuState = CLOSED;
	// A menu closed by the user stays closed until its text changes.
	#dismissed: SlashTrigger | null = null;

	constructor(readonly view: EditorView) {
		this.menu = document.createElement('div');
		this.menu.className = 'SlashMenu';
		this.menu.dataset.show = 'false';
		document.body.append(this.menu);
		document.addEventListener('mousedown', this.#on_outside, true);
		document.addEventListener('focusin', this.#on_outside, true);
	}

	get has_items(): boolean {
		return this.#state.active && this.#state.filtered.length > 0;
	}

	update(view: EditorView): void {
		const trigger = slash_trigger(view.state);
		if (trigger === null) {
			this.#dismissed = null;
			if (this.#state.active) this.close();
			return;
		}
		const dismissed = this.#dismissed;
		if (dismissed !== null && dismissed.from === trigger.from && dismissed.query === trigger.query) return;
		this.#dismissed = null;
		const previous = this.#state;
		const filtered = filter_slash_items(trigger.query);
		const same_query = previous.active && previous.query === trigger.query;
		this.#state = {
			active: true,
			query: trigger.query,
			from: trigger.from,
			filtered,
			selected_index: same_query ? Math.max(0, Math.min(previous.selected_index, filtered.length - 1)) : 0
		};
		this.#render();
		void this.#position();
	}

	move(step: 1 | -1): void {
		const last = this.#state.filtered.length - 1;
		const selected_index = Math.max(0, Math.min(last, this.#state.selected_index + step));
		this.#state = { ...this.#state, selected_index };
		this.#render();
		this.menu.children[selected_index]?.scrollIntoView?.({ block: 'nearest' });
	}

	pick(index = this.#state.selected_index): void {
		const item = this.#state.filtered[index];
		const from = this.#state.from;
		this.close();
		if (item === undefined) return;
		const tr = item.apply(this.view.state, from);
		if (tr !== null) {
			this.view.dispatch(tr);
			this.#reveal_block(from);
		}
		this.view.focus();
	}

	/** The caret alone may be in view while the rest of a new block (a table's rows) is not. */
	#reveal_block(from: number): void {
		const { doc } = this.view.state;
		const $at = doc.resolve(Math.min(from, doc.content.size));
		if ($at.depth < 1) return;
		const block = this.view.nodeDOM($at.before(1));
		if (block instanceof HTMLElement) block.scrollIntoView?.({ block: 'nearest' });
	}

	/** Closes the menu and leaves the typed text. */
	dismiss(): void {
		if (this.#state.active) this.#dismissed = { query: this.#state.query, from: this.#state.from };
		this.close();
	}

	close(): void {
		this.#state = CLOSED;
		this.#render();
	}

	destroy(): void {
		document.removeEventListener('mousedown', this.#on_outside, true);
		document.removeEventListener('focusin', this.#on_outside, true);
		this.menu.remove();
	}

	#on_outside = (event: Event) => {
		if (!this.#state.active) return;
		const target = event.target;
		if (target instanceof Node && (this.menu.contains(target) || this.view.dom.contains(target))) return;
		this.dismiss();
	};

	#shown(): boolean {
		const focus_inside = this.view.hasFocus() || this.menu.contains(document.activeElement);
		return this.has_items && this.view.editable && focus_inside;
	}

	#render(): void {
		const { filtered, selected_index } = this.#state;
		const buttons = filtered.map((item, index) => {
			const button = document.createElement('button');
			button.type = 'button';
			button.className = index === selected_index ? 'SlashMenu__item SlashMenu__item--selected' : 'SlashMenu__item';
			const icon = document.createElement('span');
			icon.className = 'SlashMenu__icon';
			icon.textContent = item.icon;
			const text = document.createElement('span');
			text.className = 'SlashMenu__text';
			const label = document.createElement('span');
			label.className = 'SlashMenu__label';
			label.textContent = item.label;
			const description = document.createElement('span');
			description.className = 'SlashMenu__desc';
			description.textContent = item.description;
			text.append(label, description);
			button.append(icon, text);
			button.addEventListener('mousedown', (event) => {
				// Picks without taking the focus from the editor.
				event.preventDefault();
				this.pick(index);
			});
			return button;
		});
		this.menu.replaceChildren(...buttons);
		this.menu.dataset.show = this.#shown() ? 'true' : 'false';
	}

	async #position(): Promise<void> {
		if (!this.#state.active) return;
		const view = this.view;
		const at = view.state.selection.from;
		const reference = {
			getBoundingClientRect: () => {
				const { left, right, top, bottom } = view.coordsAtPos(at);
				return { x: left, y: top, left, right, top, bottom, width: right - left, height: bottom - top };
			}
		};
		// It opens where the note's own scroll area has room for it, above the caret near the bottom,
		// and never over the bars around that area.
		const boundary = scroll_area_of(view.dom);
		const menu = this.menu;
		try {
			const { x, y } = await computePosition(reference, menu, {
				placement: 'bottom-start',
				middleware: [
					offset(6),
					flip({ boundary, padding: 4 }),
					shift({ boundary, padding: 4 }),
					size({
						boundary,
						padding: 4,
						apply: ({ availableHeight }) => {
							menu.style.maxHeight = `${Math.max(96, Math.min(320, Math.floor(availableHeight)))}px`;
						}
					})
				]
			});
			this.menu.style.left = `${x}px`;
			this.menu.style.top = `${y}px`;
		} catch {
			// A view without layout (being destroyed) has nothing to place the menu by.
		}
	}
}

function scroll_area_of(element: HTMLElement): Element | 'clippingAncestors' {
	for (let node = element.parentElement; node !== null; node = node.parentElement) {
		const { overflowY } = getComputedStyle(node);
		if (overflowY === 'auto' || overflowY === 'scroll') return node;
	}
	return 'clippingAncestors';
}

/** The "/" menu of block types at the start of an empty or typed paragraph. */
export const slash_menu_plugin = $prose(() => {
	const menus = new WeakMap<EditorView, SlashMenuView>();
	return new Plugin({
		key: slash_command_key,
		view: (view) => {
			const menu = new SlashMenuView(view);
			menus.set(view, menu);
			return {
				update: (updated) => menu.update(updated),
				destroy: () => {
					menus.delete(view);
					menu.destroy();
				}
			};
		},
		props: {
			handleKeyDown: (view, event) => {
				const menu = menus.get(view);
				if (menu === undefined || !menu.has_items) return false;
				if (event.key === 'ArrowDown') menu.move(1);
				else if (event.key === 'ArrowUp') menu.move(-1);
				else if (event.key === 'Enter') menu.pick();
				else if (event.key === 'Escape') menu.dismiss();
				else return false;
				return true;
			},
			handleDOMEvents: {
				focus: (view) => {
					menus.get(view)?.update(view);
					return false;
				},
				blur: (view) => {
					menus.get(view)?.update(view);
					return false;
				}
			}
		}
	});
});
