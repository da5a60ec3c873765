import { parserCtx, remarkCtx, schemaCtx } from '@milkdown/core';
import type { Ctx } from '@milkdown/ctx';
import { isHistoryTransaction } from '@milkdown/prose/history';
import { Fragment, Slice, type Node } from '@milkdown/prose/model';
import { slice_to_insert } from '../images/image_block';
import {
	NodeSelection,
	Plugin,
	PluginKey,
	type EditorState,
	type Selection,
	type SelectionBookmark,
	type Transaction
} from '@milkdown/prose/state';
import type { EditorView } from '@milkdown/prose/view';
import { $prose } from '@milkdown/utils';
import { create_logger } from '$shared/logger';
import type { UnicodeTablesPort } from '../editor_types';
import {
	type BoxTableBlock,
	find_box_table_blocks,
	has_box_verticals,
	protected_ranges_of,
	splice_converted
} from './box_tables';
import { read_piped_table } from '../table/plain_rows';
import { replace_tables_in_slice } from './html_tables';

const log = create_logger('paste_handling');

export type PasteKind = 'markdown' | 'html' | 'none';

export const UNICODE_TABLE_PASTE = 'unicode-table-paste';

interface UnicodeTablePasteMeta {
	from: number;
	to: number;
	selection: SelectionBookmark;
}

interface PendingConversion {
	id: number;
	bookmark: SelectionBookmark;
	from: number;
	to: number;
}

const MARKDOWN_SIGNS = [
	/(?:^|\n)[^\S\n]{0,3}#{1,6}\s+\S/,
	/(?:^|\n)[^\S\n]{0,3}(?:[-*+]|\d+\.)\s+\S/,
	/(?:^|\n)[^\S\n]{0,3}(?:```|~~~)/,
	/(?:^|\n)[^\S\n]{0,3}>\s+\S/,
	/\[[^\]]*\]\([^)]*\)/,
	/`[^`]+`/,
	/\*\*[^*]+\*\*/,
	/\*[^\s*][^*]*\*/,
	/__[^_]+__/,
	/_[^\s_][^_]*_/
];

export function looks_like_markdown(text: string): boolean {
	const trimmed = text.trim();
	return trimmed !== '' && MARKDOWN_SIGNS.some((sign) => sign.test(trimmed));
}

function is_blank(text: string): boolean {
	return text.trim() === '';
}

function in_code(selection: Selection): boolean {
	if (selection instanceof NodeSelection && selection.node.type.spec.code) return true;
	return selection.$from.parent.type.spec.code === true;
}

function slice_has_code(slice: Slice): boolean {
	let found = false;
	slice.content.descendants((node) => {
		if (node.type.spec.code) found = true;
		return !found;
	});
	return found;
}

function changes_pending_range(tr: Transaction, pending: PendingConversion): PendingConversion | null {
	let { from, to } = pending;
	for (const map of tr.mapping.maps) {
		let touched = false;
		map.forEach((old_start, old_end) => {
			const overlaps = old_start < to && old_end > from;
			const across = (old_start < from && old_end > from) || (old_start < to && old_end > to);
			const whole = from < to && old_start <= from && old_end >= to && old_end > old_start;
			if (overlaps || across || whole) touched = true;
		});
		if (touched) return null;
		from = map.map(from, 1);
		to = Math.max(from, map.map(to, -1));
	}
	return { id: pending.id, bookmark: pending.bookmark.map(tr.mapping), from, to };
}

/** The pending conversions after a transaction: moved, mapped or dropped. */
export function follow_pending(tr: Transaction, pending: readonly PendingConversion[]): PendingConversion[] {
	if (isHistoryTransaction(tr)) return [];
	const moved = tr.getMeta(UNICODE_TABLE_PASTE) as UnicodeTablePasteMeta | undefined;
	const kept: PendingConversion[] = [];
	for (const entry of pending) {
		if (moved !== undefined && moved.from === entry.from && moved.to === entry.to) {
			const selection = moved.selection.resolve(tr.doc);
			kept.push({ id: entry.id, bookmark: moved.selection, from: selection.from, to: selection.to });
			continue;
		}
		const mapped = changes_pending_range(tr, entry);
		if (mapped !== null) kept.push(mapped);
	}
	return kept;
}

/** How deep a slice may stay open along one edge: never into an isolating node such as a table. */
function open_depth_outside_isolating(content: Fragment, open: number, edge: 'first' | 'last'): number {
	let node = edge === 'first' ? content.firstChild : content.lastChild;
	for (let depth = 0; depth < open; depth += 1) {
		if (node === null || node.type.spec.isolating) return depth;
		node = edge === 'first' ? node.firstChild : node.lastChild;
	}
	return open;
}

/**
 * The content closed where it would open an isolating node. A table open at its edge would be
 * fitted into the paragraph around the caret: it left an empty paragraph before it, or took the
 * text after the caret into its last cell.
 */
function closed_at_isolating(content: Slice): Slice {
	const open_start = open_depth_outside_isolating(content.content, content.openStart, 'first');
	const open_end = open_depth_outside_isolating(content.content, content.openEnd, 'last');
	if (open_start === content.openStart && open_end === content.openEnd) return content;
	return new Slice(content.content, open_start, open_end);
}

/** Replaces the target with the content as a paste; never into code. */
export function paste_step(state: EditorState, target: Selection, content: Slice): Transaction | null {
	if (in_code(target)) return null;
	const tr = state.tr.setSelection(target).replaceSelection(closed_at_isolating(content));
	return tr.setMeta('paste', true).setMeta('uiEvent', 'paste');
}

export interface PasteOptions {
	unicode_tables?: UnicodeTablesPort;
}

/**
 * The blanks at the ends of a one-line text pasted within a line's text, where it has any: Markdown
 * drops them as it reads a paragraph. Blanks that would start or end the line are dropped still.
 */
function edge_blanks(text: string, target: Selection): [string, string] | null {
	if (text.includes('\n')) return null;
	const { $from, $to } = target;
	const lead = $from.parentOffset > 0 ? /^[ \t]*/.exec(text)![0] : '';
	const trail = $to.parentOffset < $to.parent.content.size ? /[ \t]*$/.exec(text)![0] : '';
	return lead === '' && trail === '' ? null : [lead, trail];
}

/** The paste read from a line of text, with the blanks it had at its ends, when it reads as one paragraph's text. */
function with_edges(slice: Slice, [lead, trail]: [string, string]): Slice {
	const block = slice.content.childCount === 1 ? slice.content.firstChild : null;
	if (block === null || !block.isTextblock || slice.openStart < 1 || slice.openEnd < 1) return slice;
	const schema = block.type.schema;
	let content = block.content;
	if (lead !== '') content = Fragment.from(schema.text(lead)).append(content);
	if (trail !== '') content = content.append(Fragment.from(schema.text(trail)));
	return new Slice(Fragment.from(block.copy(content)), slice.openStart, slice.openEnd);
}

export const paste_key = new PluginKey<PendingConversion[]>('paste-handling');

interface Accepted {
	text: string;
	kind: PasteKind;
	html_only: boolean;
	slice: Slice;
}

class PasteHandler {
	#queue: Promise<void> = Promise.resolve();
	#destroyed = false;
	#next_id = 1;

	constructor(
		readonly ctx: Ctx,
		readonly options: PasteOptions
	) {}

	destroy(): void {
		this.#destroyed = true;
	}

	handle(view: EditorView, event: ClipboardEvent, slice: Slice): boolean {
		const data = event.clipboardData;
		if (!view.editable || data === null || in_code(view.state.selection)) return false;
		const markdown = data.getData('text/markdown');
		const plain = data.getData('text/plain');
		const html = data.getData('text/html');
		if ((!is_blank(html) && slice_has_code(slice)) || Array.from(data.types).includes('vscode-editor-data'))
			return false;
		const kind: PasteKind =
			!is_blank(markdown) || looks_like_markdown(plain) ? 'markdown' : !is_blank(html) ? 'html' : 'none';
		const html_only = !is_blank(html) && is_blank(markdown);
		const text = (is_blank(markdown) ? plain : markdown).replace(/\r\n?/g, '\n');
		if (is_blank(text)) return false;
		const port = this.options.unicode_tables;
		if (port !== undefined && has_box_verticals(text)) {
			let blocks: BoxTableBlock[];
			try {
				const remark = this.ctx.get(remarkCtx);
				blocks = find_box_table_blocks(
					text,
					protected_ranges_of(text, (markdown) => remark.parse(markdown))
				);
			} catch (failure) {
				log.warn('Failed to look for box tables in a paste', { error: failure });
				if (html_only) return false;
				blocks = [];
			}
			if (blocks.length > 0) {
				this.#convert_later(view, port, blocks, { text, kind, html_only, slice });
				return true;
			}
		}
		const edges = edge_blanks(text, view.state.selection);
		if (kind !== 'markdown' && (edges === null || !is_blank(html))) return false;
		const parsed = this.#parse(text);
		if (parsed === null) return false;
		const tr = paste_step(view.state, view.state.selection, edges === null ? parsed : with_edges(parsed, edges));
		if (tr === null) return false;
		view.dispatch(tr.scrollIntoView());
		return true;
	}

	#parse(text: string): Slice | null {
		try {
			const doc: Node = this.ctx.get(parserCtx)(text);
			return slice_to_insert(doc);
		} catch (failure) {
			log.warn('Failed to read a paste as Markdown', { error: failure });
			return null;
		}
	}

	/**
	 * The spliced paste read as Markdown with each converted table built row by row: a line of
	 * its own stands in for the table while the rest is parsed, then the table takes its place.
	 * Null when no table qualifies or anything reads differently than in place.
	 */
	#parse_with_tables(text: string, blocks: BoxTableBlock[], converted: string[]): Slice | null {
		if (converted.length !== blocks.length) return null;
		try {
			const parse = this.ctx.get(parserCtx);
			const schema = this.ctx.get(schemaCtx);
			let mark = 'fennowickpastedtable';
			while (text.includes(mark)) mark += 'x';
			const tables = new Map<string, Node>();
			const stand_ins = converted.map((result, index) => {
				const block = blocks[index];
				const alone = result.endsWith('\n') || block.to >= text.length || !/[\r\n]/.test(text[block.to]);
				if (block.prefix !== undefined || result === block.source || !alone) return result;
				const table = read_piped_table(result, schema, parse);
				if (table === null) return result;
				const name = `${mark}${index}`;
				tables.set(name, table);
				return result.endsWith('\n') ? `${name}\n` : name;
			});
			if (tables.size === 0) return null;
			const doc: Node = parse(splice_converted(text, blocks, stand_ins));
			const children: Node[] = [];
			doc.forEach((child) => {
				const table = child.type.name === 'paragraph' ? tables.get(child.textContent) : undefined;
				if (table !== undefined && child.childCount === 1 && child.firstChild?.isText) {
					tables.delete(child.textContent);
					children.push(table);
				} else children.push(child);
			});
			if (tables.size > 0) return null;
			return Slice.maxOpen(doc.copy(Fragment.from(children)).content);
		} catch (failure) {
			log.warn('Failed to read pasted tables row by row', { error: failure });
			return null;
		}
	}

	#convert_later(view: EditorView, port: UnicodeTablesPort, blocks: BoxTableBlock[], accepted: Accepted): void {
		const { selection } = view.state;
		const id = this.#next_id++;
		const pending: PendingConversion = {
			id,
			bookmark: selection.getBookmark(),
			from: selection.from,
			to: selection.to
		};
		view.dispatch(view.state.tr.setMeta(paste_key, { add: pending } satisfies PendingMeta));
		const conversion = port.convert_unicode_tables(blocks.map((block) => block.source)).catch((failure: unknown) => {
			log.warn('Box table conversion failed', { error: failure });
			return blocks.map((block) => block.source);
		});
		this.#queue = this.#queue
			.then(async () => {
				const converted = await conversion;
				this.#apply(view, id, blocks, converted, accepted);
			})
			.catch((failure: unknown) => log.warn('A converted paste could not be applied', { error: failure }));
	}

	#apply(view: EditorView, id: number, blocks: BoxTableBlock[], converted: string[], accepted: Accepted): void {
		if (this.#destroyed || !view.editable) return;
		const pending = (paste_key.getState(view.state) ?? []).find((entry) => entry.id === id);
		if (pending === undefined) return;
		let content = accepted.slice;
		if (accepted.html_only) {
			const parse = this.ctx.get(parserCtx);
			const schema = this.ctx.get(schemaCtx);
			const read = (markdown: string) => {
				const table = read_piped_table(markdown, schema, parse);
				return table === null ? parse(markdown) : view.state.doc.type.create(null, table);
			};
			content = replace_tables_in_slice(accepted.slice, blocks, converted, view.state.doc.type, read);
		} else {
			const spliced = splice_converted(accepted.text, blocks, converted);
			if (spliced !== accepted.text || accepted.kind === 'markdown')
				content = this.#parse_with_tables(accepted.text, blocks, converted) ?? this.#parse(spliced) ?? accepted.slice;
		}
		const state = view.state;
		const target = pending.bookmark.resolve(state.doc);
		const tr = paste_step(state, target, content);
		if (tr === null) {
			view.dispatch(state.tr.setMeta(paste_key, { drop: id } satisfies PendingMeta));
			return;
		}
		const after = tr.selection;
		if (!target.eq(state.selection)) tr.setSelection(state.selection.map(tr.doc, tr.mapping));
		tr.setMeta(UNICODE_TABLE_PASTE, {
			from: pending.from,
			to: pending.to,
			selection: after.getBookmark()
		} satisfies UnicodeTablePasteMeta);
		tr.setMeta(paste_key, { drop: id } satisfies PendingMeta);
		view.dispatch(tr.scrollIntoView());
	}
}

interface PendingMeta {
	add?: PendingConversion;
	drop?: number;
}

/** Pasted Markdown is read as Markdown; pasted box tables become Markdown tables. */
export function paste_plugin(options: PasteOptions) {
	return $prose((ctx) => {
		let handler: PasteHandler | null = null;
		return new Plugin<PendingConversion[]>({
			key: paste_key,
			state: {
				init: () => [],
				apply: (tr, pending) => {
					const meta = tr.getMeta(paste_key) as PendingMeta | undefined;
					let next = follow_pending(tr, pending);
					if (meta?.drop !== undefined) next = next.filter((entry) => entry.id !== meta.drop);
					if (meta?.add !== undefined) next = [...next, meta.add];
					return next;
				}
			},
			view: () => {
				handler = new PasteHandler(ctx, options);
				const created = handler;
				return { destroy: () => created.destroy() };
			},
			props: {
				handlePaste: (view, event, slice) => handler?.handle(view, event, slice) ?? false
			}
		});
	});
}
