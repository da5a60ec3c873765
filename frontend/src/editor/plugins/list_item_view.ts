import { listItemSchema } from '@milkdown/preset-commonmark';
import type { Node } from '@milkdown/prose/model';
import type { EditorView, NodeView, ViewMutationRecord } from '@milkdown/prose/view';
import { $view } from '@milkdown/utils';

type LabelKind = 'bullet' | 'ordered' | 'checked' | 'unchecked';

function label_kind(node: Node): LabelKind {
	const checked: unknown = node.attrs.checked;
	if (typeof checked === 'boolean') return checked ? 'checked' : 'unchecked';
	return node.attrs.listType === 'ordered' ? 'ordered' : 'bullet';
}

const LABEL_TEXT: Record<Exclude<LabelKind, 'ordered'>, string> = {
	bullet: '\u29BF',
	checked: '\u2611',
	unchecked: '\u25A1'
};

function is_lone_image(node: Node): boolean {
	const first = node.firstChild;
	if (first === null || first.type.name !== 'paragraph' || first.childCount !== 1) return false;
	const only = first.firstChild;
	return only !== null && only.type.name === 'image' && only.marks.length === 0;
}

/** Bullets, numbers and clickable task boxes drawn beside each list item. */
class ListItemView implements NodeView {
	readonly dom: HTMLDivElement;
	readonly contentDOM: HTMLDivElement;
	readonly #item: HTMLLIElement;
	readonly #label: HTMLSpanElement;
	#node: Node;

	constructor(
		node: Node,
		readonly view: EditorView,
		readonly get_pos: () => number | undefined
	) {
		this.#node = node;
		this.dom = document.createElement('div');
		this.dom.className = 'milkdown-list-item-block';
		this.#item = document.createElement('li');
		this.#item.className = 'list-item';
		const wrapper = document.createElement('div');
		wrapper.className = 'label-wrapper';
		wrapper.contentEditable = 'false';
		this.#label = document.createElement('span');
		wrapper.append(this.#label);
		const children = document.createElement('div');
		children.className = 'children';
		this.contentDOM = document.createElement('div');
		this.contentDOM.className = 'content-dom';
		this.contentDOM.dataset.contentDom = 'true';
		children.append(this.contentDOM);
		this.#item.append(wrapper, children);
		this.dom.append(this.#item);
		this.#label.addEventListener('pointerdown', this.#on_label_press);
		this.#render();
	}

	update(node: Node): boolean {
		if (node.type !== this.#node.type) return false;
		const changed = !node.sameMarkup(this.#node) || !node.content.eq(this.#node.content);
		this.#node = node;
		if (changed) this.#render();
		return true;
	}

	selectNode(): void {
		this.#item.classList.add('ProseMirror-selectednode');
		this.dom.classList.add('selected');
	}

	deselectNode(): void {
		this.#item.classList.remove('ProseMirror-selectednode');
		this.dom.classList.remove('selected');
	}

	stopEvent(event: Event): boolean {
		return event.target instanceof globalThis.Node && this.#label.contains(event.target);
	}

	ignoreMutation(mutation: ViewMutationRecord): boolean {
		if (mutation.type === 'selection') return false;
		if (!this.contentDOM.contains(mutation.target)) return true;
		return mutation.type === 'attributes' && mutation.target === this.contentDOM;
	}

	destroy(): void {
		this.#label.removeEventListener('pointerdown', this.#on_label_press);
	}

	#render(): void {
		const node = this.#node;
		const kind = label_kind(node);
		this.#label.className = `milkdown-icon label ${kind}`;
		this.#label.textContent = kind === 'ordered' ? String(node.attrs.label) : LABEL_TEXT[kind];
		// The block says itself whether its box is ticked, for the styles of what it holds: a
		// selector asking it of the block's descendants has WebKit match it again across the
		// whole note each time blocks are put in, which made a long note of tasks load for minutes.
		if (kind === 'checked') this.dom.dataset.checked = '';
		else delete this.dom.dataset.checked;
		if (is_lone_image(node)) this.dom.dataset.loneImage = '';
		else delete this.dom.dataset.loneImage;
		if (node.attrs.spread === true) this.dom.dataset.spread = 'true';
		else delete this.dom.dataset.spread;
	}

	#on_label_press = (event: PointerEvent) => {
		event.preventDefault();
		event.stopPropagation();
		const node = this.#node;
		if (!this.view.editable || typeof node.attrs.checked !== 'boolean') return;
		if (!this.view.hasFocus()) this.view.focus();
		const pos = this.get_pos();
		if (pos === undefined) return;
		this.view.dispatch(
			this.view.state.tr.setNodeMarkup(pos, undefined, { ...node.attrs, checked: !node.attrs.checked })
		);
	};
}

export const list_item_view = $view(
	listItemSchema.node,
	() => (node, view, get_pos) => new ListItemView(node, view, get_pos)
);
