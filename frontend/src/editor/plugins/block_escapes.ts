import type { Node, ResolvedPos } from '@milkdown/prose/model';
import { Plugin, PluginKey, Selection, TextSelection, type EditorState } from '@milkdown/prose/state';
import type { EditorView } from '@milkdown/prose/view';
import { $prose } from '@milkdown/utils';
import { has_modifier } from './keys';

export const leading_block_escape_key = new PluginKey('leading-block-escape');
export const trailing_block_escape_key = new PluginKey('trailing-block-escape');

/** Blocks a caret cannot leave by the arrow keys when nothing stands before or after them. */
const ESCAPABLE = new Set(['code_block', 'blockquote', 'table', 'hr', 'image-block', 'html_block']);

export function is_escapable(node: Node): boolean {
	return ESCAPABLE.has(node.type.name);
}

function text_before_caret($pos: ResolvedPos): string {
	return $pos.parent.textBetween(0, $pos.parentOffset, '\n', '\n');
}

function text_after_caret($pos: ResolvedPos): string {
	return $pos.parent.textBetween($pos.parentOffset, $pos.parent.content.size, '\n', '\n');
}

/** Whether every level above the caret is the first (or last) child of its parent. */
function on_edge($pos: ResolvedPos, edge: 'first' | 'last'): boolean {
	for (let depth = 0; depth < $pos.depth; depth += 1) {
		const index = $pos.index(depth);
		if (index !== (edge === 'first' ? 0 : $pos.node(depth).childCount - 1)) return false;
	}
	return true;
}

function insert_paragraph(view: EditorView, at: number): boolean {
	const paragraph = view.state.schema.nodes.paragraph;
	if (paragraph === undefined) return false;
	const tr = view.state.tr.insert(at, paragraph.create());
	tr.setSelection(TextSelection.create(tr.doc, at + 1));
	view.dispatch(tr.scrollIntoView());
	return true;
}

export const leading_block_escape_plugin = $prose(
	() =>
		new Plugin({
			key: leading_block_escape_key,
			props: {
				handleKeyDown: (view, event) => {
					if ((event.key !== 'ArrowUp' && event.key !== 'ArrowLeft') || has_modifier(event)) return false;
					const { selection, doc } = view.state;
					const first = doc.firstChild;
					if (!selection.empty || first === null || !is_escapable(first)) return false;
					const $head = selection.$head;
					if ($head.depth < 1 || !on_edge($head, 'first')) return false;
					const acts =
						event.key === 'ArrowUp'
							? !text_before_caret($head).includes('\n')
							: selection.head === Selection.atStart(doc).head;
					return acts && insert_paragraph(view, 0);
				}
			}
		})
);

/** The escapable block reached through the last child of each container, or null. */
export function trailing_escapable(doc: Node): { node: Node; pos: number } | null {
	let node = doc;
	let pos = 0;
	for (;;) {
		const last = node.lastChild;
		if (last === null) return null;
		const last_pos = pos + node.content.size - last.nodeSize;
		if (is_escapable(last)) return { node: last, pos: last_pos };
		if (last.isTextblock || last.isLeaf) return null;
		node = last;
		pos = last_pos + 1;
	}
}

function append_paragraph(view: EditorView): boolean {
	return insert_paragraph(view, view.state.doc.content.size);
}

/** The innermost escapable block around the caret, with its depth. */
function escapable_around($pos: ResolvedPos): number | null {
	for (let depth = $pos.depth; depth > 0; depth -= 1) {
		if (is_escapable($pos.node(depth))) return depth;
	}
	return null;
}

function leave_nested_block(state: EditorState, view: EditorView): boolean {
	const $head = state.selection.$head;
	const depth = escapable_around($head);
	if (depth === null || depth < 2) return false;
	if ($head.index(depth - 1) !== $head.node(depth - 1).childCount - 1) return false;
	const last_inside = Selection.findFrom(state.doc.resolve($head.end(depth)), -1, true);
	if (last_inside === null || last_inside.head !== $head.pos) return false;
	const next = Selection.findFrom(state.doc.resolve($head.after(depth - 1)), 1, true);
	if (next === null) return false;
	view.dispatch(state.tr.setSelection(next).scrollIntoView());
	return true;
}

export const trailing_block_escape_plugin = $prose(
	() =>
		new Plugin({
			key: trailing_block_escape_key,
			props: {
				handleKeyDown: (view, event) => {
					if ((event.key !== 'ArrowDown' && event.key !== 'ArrowRight') || has_modifier(event)) return false;
					const state = view.state;
					if (!state.selection.empty) return false;
					const $head = state.selection.$head;
					if (trailing_escapable(state.doc) !== null && $head.depth >= 1 && on_edge($head, 'last')) {
						const acts =
							event.key === 'ArrowDown'
								? !text_after_caret($head).includes('\n')
								: state.selection.head === Selection.atEnd(state.doc).head;
						if (acts) return append_paragraph(view);
					}
					return event.key === 'ArrowRight' && leave_nested_block(state, view);
				},
				handleDOMEvents: {
					mousedown: (view, event) => {
						if (event.button !== 0 || has_modifier(event)) return false;
						const trailing = trailing_escapable(view.state.doc);
						if (trailing === null) return false;
						const element = view.nodeDOM(trailing.pos);
						if (!(element instanceof HTMLElement)) return false;
						if (event.clientY <= element.getBoundingClientRect().bottom) return false;
						event.preventDefault();
						append_paragraph(view);
						view.focus();
						return true;
					}
				}
			}
		})
);
