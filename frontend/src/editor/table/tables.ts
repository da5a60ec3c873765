import type { MilkdownPlugin } from '@milkdown/ctx';
import { closeHistory } from '@milkdown/prose/history';
import type { Node } from '@milkdown/prose/model';
import { Plugin, PluginKey } from '@milkdown/prose/state';
import type { EditorView, NodeView, ViewMutationRecord } from '@milkdown/prose/view';
import { keepTableAlignPlugin, tableEditingPlugin, tableSchema } from '@milkdown/preset-gfm';
import { $prose, $remark, $view } from '@milkdown/utils';
import { css_zoom } from '../code_block/code_block_ui';
import { icon_element } from '../code_block/icons';
import { block_html } from '../html_block/syntax';
import { keep_table_alignment } from './alignment';
import { gfm_tables } from './gfm_tables';
import { table_editing } from './table_editing';
import {
	clamp_width,
	column_share,
	fit_widths,
	parse_width_list,
	parse_widths_comment,
	valid_widths,
	widths_comment
} from './widths';

interface MdNode {
	type: string;
	value?: string;
	data?: Record<string, unknown>;
	children?: MdNode[];
	align?: unknown;
	position?: { start: unknown; end: unknown };
}

const CONTAINERS = new Set(['root', 'blockquote', 'list', 'listItem', 'footnoteDefinition']);
const BORDER_REACH = 4;

function comment_widths(node: MdNode): number[] | null {
	const html = block_html(node);
	return html === null ? null : parse_widths_comment(html);
}

function attach_widths(parent: MdNode): void {
	const children = parent.children;
	if (children === undefined) return;
	const kept: MdNode[] = [];
	children.forEach((child, index) => {
		if (CONTAINERS.has(child.type)) attach_widths(child);
		const next = children[index + 1];
		const widths =
			next?.type === 'table' && !(parent.type === 'listItem' && index === 0) ? comment_widths(child) : null;
		if (widths === null) kept.push(child);
		else {
			next.data = { ...next.data, column_widths: widths };
			// The comment is written with the table: the table's text starts at the comment.
			if (child.position?.start !== undefined && next.position !== undefined)
				next.position = { ...next.position, start: child.position.start };
		}
	});
	parent.children = kept;
}

/** A widths comment right before a table moves into the table's data and out of the tree. */
export const remark_table_column_widths = $remark('remark-table-column-widths', () => () => (tree: unknown) => {
	attach_widths(tree as MdNode);
});

export const table_with_widths_schema = tableSchema.extendSchema((previous) => (ctx) => {
	const base = previous(ctx);
	return {
		...base,
		// A table of a header row alone is read as one: a filler row would be filled with empty
		// cells by the first edit of the table, and written as a row the note never had.
		content: 'table_header_row table_row*',
		attrs: { ...base.attrs, column_widths: { default: null } },
		parseDOM: [
			{
				tag: 'table',
				getAttrs: (dom) => {
					const text = (dom as HTMLElement).getAttribute('data-column-widths');
					return { column_widths: text === null ? null : parse_width_list(text) };
				}
			}
		],
		toDOM: (node) => {
			const widths = valid_widths(node.attrs.column_widths);
			return ['table', widths === null ? {} : { 'data-column-widths': widths.join(' ') }, ['tbody', 0]];
		},
		parseMarkdown: {
			match: (node) => node.type === 'table',
			runner: (state, node, type) => {
				const align = node.align;
				const rows = (node.children ?? []).map((row, index) => ({ ...row, align, isHeader: index === 0 }));
				const widths = valid_widths((node.data as Record<string, unknown> | undefined)?.column_widths);
				state.openNode(type, { column_widths: widths });
				state.next(rows);
				state.closeNode();
			}
		},
		toMarkdown: {
			match: (node) => node.type.name === 'table',
			runner: (state, node) => {
				const widths = valid_widths(node.attrs.column_widths);
				if (widths !== null) state.addNode('html', undefined, widths_comment(widths));
				base.toMarkdown.runner(state, node);
			}
		}
	};
});

/** Tells every live table view when the editor turns editable or read-only. */
class EditableListeners {
	readonly views = new Set<TableBlockView>();
	#editable: boolean | null = null;

	report(editable: boolean): void {
		if (editable === this.#editable) return;
		this.#editable = editable;
		for (const view of this.views) view.editable_changed(editable);
	}
}

interface Drag {
	pointer: number;
	column: number;
	start_x: number;
	zoom: number;
	start: number[];
	current: number[];
}

export type TableResetRequest = (position: number) => void;

function first_row_cells(node: Node): number {
	return node.firstChild?.childCount ?? 0;
}

function same_list(a: readonly number[] | null, b: readonly number[] | null): boolean {
	if (a === null || b === null) return a === b;
	return a.length === b.length && a.every((width, index) => width === b[index]);
}

/** Stores no widths on a table (one undo step of its own); anything but a sized table is left alone. */
export function reset_widths_at(view: EditorView, position: number): void {
	if (!Number.isInteger(position) || position < 0 || position >= view.state.doc.content.size) return;
	const node = view.state.doc.nodeAt(position);
	if (node?.type.name !== 'table' || valid_widths(node.attrs.column_widths) === null || !view.editable) return;
	view.dispatch(closeHistory(view.state.tr.setNodeMarkup(position, undefined, { ...node.attrs, column_widths: null })));
	view.focus();
}

/** The table's box and columns at the widths given, or at the widths of its cells' text. */
function show_widths(dom: HTMLElement, colgroup: HTMLTableColElement, widths: number[] | null): void {
	if (widths === null) {
		dom.removeAttribute('data-sized');
		dom.style.removeProperty('--table-width');
		colgroup.replaceChildren();
		return;
	}
	const total = widths.reduce((sum, width) => sum + width, 0);
	dom.setAttribute('data-sized', '');
	dom.style.setProperty('--table-width', `${total}px`);
	if (colgroup.childElementCount !== widths.length)
		colgroup.replaceChildren(...widths.map(() => document.createElement('col')));
	widths.forEach((width, index) => {
		const col = colgroup.children[index] as HTMLElement;
		col.style.setProperty('--column-width', `${width}px`);
		col.style.setProperty('--column-share', `${column_share(width, total)}%`);
	});
}

/** The widths stored on a table, fitted to its columns; null when it stores none. */
function stored_fit(node: Node): number[] | null {
	const stored = valid_widths(node.attrs.column_widths);
	return stored === null ? null : fit_widths(stored, first_row_cells(node));
}

/** The box, table and columns both views of a table draw. */
function table_boxes(): { dom: HTMLDivElement; colgroup: HTMLTableColElement; body: HTMLTableSectionElement } {
	const dom = document.createElement('div');
	dom.className = 'table-block';
	const table = document.createElement('table');
	const colgroup = document.createElement('colgroup');
	const body = document.createElement('tbody');
	table.append(colgroup, body);
	dom.append(table);
	return { dom, colgroup, body };
}

/**
 * A table of a note that is only read: its stored widths, without the column handle and the
 * reset button that serve editing (a print hides them, but each would still be built and laid out).
 */
export class ReadingTableView implements NodeView {
	readonly dom: HTMLDivElement;
	readonly contentDOM: HTMLTableSectionElement;
	readonly #colgroup: HTMLTableColElement;
	#node: Node;

	constructor(node: Node) {
		this.#node = node;
		const { dom, colgroup, body } = table_boxes();
		this.dom = dom;
		this.#colgroup = colgroup;
		this.contentDOM = body;
		show_widths(dom, colgroup, stored_fit(node));
	}

	update(node: Node): boolean {
		if (node.type !== this.#node.type) return false;
		const before = stored_fit(this.#node);
		this.#node = node;
		const after = stored_fit(node);
		if (!same_list(before, after)) show_widths(this.dom, this.#colgroup, after);
		return true;
	}

	ignoreMutation(mutation: ViewMutationRecord): boolean {
		if (mutation.type === 'selection') return false;
		return !this.contentDOM.contains(mutation.target);
	}
}

export class TableBlockView implements NodeView {
	readonly dom: HTMLDivElement;
	readonly contentDOM: HTMLTableSectionElement;
	readonly #colgroup: HTMLTableColElement;
	readonly #handle: HTMLDivElement;
	readonly #reset: HTMLButtonElement;
	#node: Node;
	#applied: number[] | null = null;
	#border: number | null = null;
	#drag: Drag | null = null;
	readonly #abort = new AbortController();

	constructor(
		node: Node,
		readonly view: EditorView,
		readonly get_pos: () => number | undefined,
		readonly listeners: EditableListeners,
		readonly on_reset_requested: TableResetRequest | undefined
	) {
		this.#node = node;
		const { dom, colgroup, body } = table_boxes();
		this.dom = dom;
		this.#colgroup = colgroup;
		this.contentDOM = body;
		this.#handle = document.createElement('div');
		this.#handle.className = 'table-column-handle';
		this.#handle.contentEditable = 'false';
		this.#handle.setAttribute('aria-hidden', 'true');
		this.#reset = document.createElement('button');
		this.#reset.type = 'button';
		this.#reset.className = 'table-width-reset';
		this.#reset.contentEditable = 'false';
		this.#reset.title = 'Reset column widths';
		this.#reset.setAttribute('aria-label', 'Reset column widths');
		this.#reset.append(icon_element('rotate-ccw', 14));
		this.dom.prepend(this.#reset);
		this.dom.append(this.#handle);
		this.#listen();
		listeners.views.add(this);
		this.#apply(this.#stored_fit());
		this.#show_reset();
	}

	update(node: Node): boolean {
		if (node.type !== this.#node.type) return false;
		this.#node = node;
		if (this.#drag === null) {
			this.#hide_handle();
			this.#apply(this.#stored_fit());
		}
		this.#show_reset();
		return true;
	}

	ignoreMutation(mutation: ViewMutationRecord): boolean {
		if (mutation.type === 'selection') return false;
		return !this.contentDOM.contains(mutation.target);
	}

	stopEvent(event: Event): boolean {
		const target = event.target;
		return target instanceof globalThis.Node && (this.#handle.contains(target) || this.#reset.contains(target));
	}

	destroy(): void {
		this.#end_drag();
		this.#abort.abort();
		this.listeners.views.delete(this);
	}

	editable_changed(editable: boolean): void {
		if (!editable) {
			this.#end_drag();
			this.#hide_handle();
			this.#apply(this.#stored_fit());
		}
		this.#show_reset();
	}

	#stored_fit(): number[] | null {
		return stored_fit(this.#node);
	}

	#apply(widths: number[] | null): void {
		if (same_list(widths, this.#applied)) return;
		this.#applied = widths === null ? null : [...widths];
		show_widths(this.dom, this.#colgroup, widths);
	}

	#show_reset(): void {
		this.#reset.hidden = !this.view.editable || valid_widths(this.#node.attrs.column_widths) === null;
	}

	#cells_of_first_row(): HTMLElement[] {
		const row = this.contentDOM.querySelector('tr');
		return row === null
			? []
			: Array.from(row.children).filter((cell): cell is HTMLElement => /^T[DH]$/.test(cell.tagName));
	}

	/** The column whose right border lies under the pointer, or null. */
	#border_at(event: PointerEvent): number | null {
		const target = event.target instanceof Element ? event.target.closest('td, th') : null;
		if (target === null || !this.contentDOM.contains(target)) return null;
		const cell = target as HTMLTableCellElement;
		const rect = cell.getBoundingClientRect();
		if (rect.right - event.clientX <= BORDER_REACH && rect.right - event.clientX >= -BORDER_REACH)
			return cell.cellIndex;
		if (Math.abs(event.clientX - rect.left) <= BORDER_REACH && cell.cellIndex > 0) return cell.cellIndex - 1;
		return null;
	}

	#show_handle(column: number): void {
		const cell = this.#cells_of_first_row()[column];
		if (cell === undefined) return;
		const zoom = css_zoom(this.dom);
		const left = (cell.getBoundingClientRect().right - this.dom.getBoundingClientRect().left) / zoom;
		if (this.#border !== column || this.#handle.style.left !== `${left}px`) this.#handle.style.left = `${left}px`;
		this.#border = column;
		this.#handle.setAttribute('data-active', '');
	}

	#hide_handle(): void {
		this.#border = null;
		this.#handle.removeAttribute('data-active');
	}

	#listen(): void {
		const signal = this.#abort.signal;
		this.dom.addEventListener(
			'pointermove',
			(event) => {
				if (!this.view.editable || this.#drag !== null || event.buttons !== 0) return;
				if (event.target instanceof globalThis.Node && this.#handle.contains(event.target)) return;
				const column = this.#border_at(event);
				if (column === null) this.#hide_handle();
				else this.#show_handle(column);
			},
			{ signal }
		);
		this.dom.addEventListener(
			'pointerleave',
			() => {
				if (this.#drag === null) this.#hide_handle();
			},
			{ signal }
		);
		this.#handle.addEventListener('pointerdown', (event) => this.#start_drag(event), { signal });
		for (const type of ['mousedown', 'click'] as const)
			for (const element of [this.#handle, this.#reset])
				element.addEventListener(type, (event) => event.preventDefault(), { signal });
		this.#handle.addEventListener(
			'dblclick',
			(event) => {
				event.preventDefault();
				if (this.#border !== null) this.#request_reset();
			},
			{ signal }
		);
		this.#reset.addEventListener('click', () => this.#request_reset(), { signal });
		const owner = this.dom.ownerDocument;
		owner.addEventListener('pointermove', (event) => this.#move(event), { signal });
		owner.addEventListener('pointerup', (event) => this.#release(event), { signal });
		owner.addEventListener(
			'pointercancel',
			(event) => {
				if (this.#drag === null || event.pointerId !== this.#drag.pointer) return;
				this.#end_drag();
				this.#hide_handle();
				this.#apply(this.#stored_fit());
			},
			{ signal }
		);
	}

	#start_drag(event: PointerEvent): void {
		if (event.button !== 0 || !this.view.editable || this.#border === null) return;
		event.preventDefault();
		const zoom = css_zoom(this.dom);
		const start =
			this.#stored_fit() ??
			this.#cells_of_first_row().map((cell) => clamp_width(cell.getBoundingClientRect().width / zoom));
		this.dom.style.marginInlineStart = getComputedStyle(this.dom).marginInlineStart;
		this.#drag = {
			pointer: event.pointerId,
			column: this.#border,
			start_x: event.clientX,
			zoom,
			start,
			current: start
		};
		this.#handle.setPointerCapture?.(event.pointerId);
	}

	#move(event: PointerEvent): void {
		const drag = this.#drag;
		if (drag === null || event.pointerId !== drag.pointer) return;
		if (event.buttons === 0) {
			this.#release(event);
			return;
		}
		const width = clamp_width(drag.start[drag.column] + (event.clientX - drag.start_x) / drag.zoom);
		drag.current = drag.start.map((start, index) => (index === drag.column ? width : start));
		this.#apply(drag.current);
		this.#show_handle(drag.column);
	}

	#release(event: PointerEvent): void {
		const drag = this.#drag;
		if (drag === null || event.pointerId !== drag.pointer) return;
		this.#end_drag();
		const pos = this.get_pos();
		if (same_list(drag.current, drag.start) || !this.view.editable || pos === undefined) {
			this.#apply(this.#stored_fit());
			return;
		}
		const tr = this.view.state.tr.setNodeMarkup(pos, undefined, { ...this.#node.attrs, column_widths: drag.current });
		this.view.dispatch(closeHistory(tr));
	}

	#end_drag(): void {
		if (this.#drag === null) return;
		this.#drag = null;
		this.dom.style.removeProperty('margin-inline-start');
	}

	#request_reset(): void {
		if (!this.view.editable || this.#drag !== null || valid_widths(this.#node.attrs.column_widths) === null) return;
		const pos = this.get_pos();
		if (pos === undefined) return;
		if (this.on_reset_requested === undefined) reset_widths_at(this.view, pos);
		else this.on_reset_requested(pos);
	}
}

/** The GFM preset's table pieces, with the table node that keeps column widths and its view. */
export function table_plugins(on_reset_requested?: TableResetRequest, reading = false): MilkdownPlugin[] {
	const listeners = new EditableListeners();
	const replaced = new Set<MilkdownPlugin>([tableSchema, keepTableAlignPlugin].flat());
	const view = $view(table_with_widths_schema.node, () =>
		reading
			? (node) => new ReadingTableView(node)
			: (node, editor_view, get_pos) => new TableBlockView(node, editor_view, get_pos, listeners, on_reset_requested)
	);
	const editable_watch = $prose(
		() =>
			new Plugin({
				key: new PluginKey('table-editable-watch'),
				view: (editor_view) => {
					listeners.report(editor_view.editable);
					return { update: (updated) => listeners.report(updated.editable) };
				}
			})
	);
	return [
		remark_table_column_widths,
		table_with_widths_schema,
		...gfm_tables
			.filter((plugin) => !replaced.has(plugin))
			.map((plugin) => (plugin === tableEditingPlugin ? table_editing : plugin)),
		keep_table_alignment,
		view,
		reading ? [] : editable_watch
	].flat();
}
