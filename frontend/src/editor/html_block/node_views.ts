// What the views of HTML in a note share: the outline of a selected node, Enter opening its field,
// where the selection goes when the field closes, and how their images load.
import { NodeSelection, Selection, type Transaction } from '@milkdown/prose/state';
import type { EditorView } from '@milkdown/prose/view';

/** Loads a source of an HTML view's image; sets the image's render state itself. */
export type HtmlImageLoader = (image: HTMLImageElement, source: string) => void;

/** A node view drawn with the editor's outline while its node is selected. */
export abstract class OutlinedWhenSelected {
	abstract readonly dom: HTMLElement;

	selectNode(): void {
		this.dom.classList.add('ProseMirror-selectednode');
	}

	deselectNode(): void {
		this.dom.classList.remove('ProseMirror-selectednode');
	}
}

/**
 * The selection after a field closes back into the editor: the node itself while one of its type
 * still stands at `pos`, else the nearest valid place (it was deleted or no longer parses as one).
 */
export function select_after_edit(tr: Transaction, pos: number, node_name: string): Transaction {
	const node = tr.doc.nodeAt(pos);
	return tr.setSelection(
		node?.type.name === node_name
			? NodeSelection.create(tr.doc, pos)
			: Selection.near(tr.doc.resolve(Math.min(pos, tr.doc.content.size)))
	);
}

/** A key handler: Enter on a selected node of this type dispatches `event_name` on its view's element (which opens its field). */
export function enter_opens(
	node_name: string,
	event_name: string
): (view: EditorView, event: KeyboardEvent) => boolean {
	return (view, event) => {
		const selection = view.state.selection;
		if (event.key !== 'Enter' || !view.editable) return false;
		if (!(selection instanceof NodeSelection) || selection.node.type.name !== node_name) return false;
		const dom = view.nodeDOM(selection.from);
		if (!(dom instanceof HTMLElement)) return false;
		dom.dispatchEvent(new CustomEvent(event_name));
		return true;
	};
}
