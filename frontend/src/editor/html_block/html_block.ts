import { parserCtx, serializerCtx } from '@milkdown/core';
import type { Ctx, MilkdownPlugin } from '@milkdown/ctx';
import type { Node } from '@milkdown/prose/model';
import { NodeSelection, Plugin, PluginKey, TextSelection, type EditorState } from '@milkdown/prose/state';
import {
	Decoration,
	DecorationSet,
	type EditorView,
	type NodeView,
	type ViewMutationRecord
} from '@milkdown/prose/view';
import { $node, $prose, $view } from '@milkdown/utils';
import { icon_element } from '../code_block/icons';
import { HTML_BLOCK_TYPE, remark_html_block } from './syntax';
import { probe_html_block, type MarkdownTools, type ProbeVerdict } from './probe';
import { sanitise_html, show_unloaded_images } from './sanitise';
import { item_survives_round_trip } from './probe';
import { inline_html_plugins } from './inline_html';
import { enter_opens, OutlinedWhenSelected, select_after_edit, type HtmlImageLoader } from './node_views';
import { touched_ranges } from './touched_ranges';
import { html_block_list_spacing_key, is_loaded_content } from '../plugins/loaded_content';

export type HtmlBlockVerdict = ProbeVerdict | 'empty' | 'held';

const LOST_IF_CLOSED =
	'For now only this field holds the text, and it is lost if the note closes or its file changes on disk.';

export const HTML_BLOCK_NOTICES: Record<Exclude<HtmlBlockVerdict, 'fits' | 'held'>, string> = {
	unclosed:
		'Not saved yet: this HTML is not closed, so it would take in everything after the block. Close the open tag, comment or code fence. ' +
		LOST_IF_CLOSED,
	not_one_block:
		'Not saved yet: Markdown would not read this as one HTML block. Remove blank lines, and start with an HTML tag. ' +
		LOST_IF_CLOSED,
	joins_neighbor:
		'Not saved yet: this list item has no blank lines between its blocks, so Markdown would join this HTML with the block before or after it. ' +
		LOST_IF_CLOSED,
	empty: 'Not saved yet: close the field to remove this block.'
};

export const OPEN_MARKUP_EVENT = 'html-block:open-markup';

export interface HtmlBlockOptions {
	load_image?: HtmlImageLoader;
}

interface DraftEntry {
	id: number;
	pos: number;
}

interface DraftMeta {
	add: DraftEntry;
}

/** Texts of HTML fields not stored yet, for one editor. */
class DraftTexts {
	readonly texts = new Map<number, string>();
	#next = 1;

	start(text: string): number {
		const id = this.#next++;
		this.texts.set(id, text);
		return id;
	}
}

export const html_block_drafts_key = new PluginKey<DraftEntry[]>('html-block-drafts');

export const html_block_node = $node('html_block', () => ({
	group: 'block',
	atom: true,
	selectable: true,
	attrs: { value: { default: '' } },
	parseDOM: [
		{
			tag: 'div[data-type="html_block"]',
			preserveWhitespace: 'full',
			getAttrs: (dom) => ({ value: (dom as HTMLElement).textContent ?? '' })
		}
	],
	toDOM: (node) => ['div', { 'data-type': 'html_block' }, String(node.attrs.value)],
	parseMarkdown: {
		match: ({ type }) => type === HTML_BLOCK_TYPE,
		runner: (state, node, type) => {
			state.addNode(type, { value: typeof node.value === 'string' ? node.value : '' });
		}
	},
	toMarkdown: {
		match: (node) => node.type.name === 'html_block',
		runner: (state, node) => {
			state.addNode('html', undefined, String(node.attrs.value));
		}
	}
}));

function markdown_tools(ctx: Ctx): MarkdownTools {
	return {
		parse: (markdown) => ctx.get(parserCtx)(markdown),
		serialise: (doc) => ctx.get(serializerCtx)(doc)
	};
}

function draft_of(decorations: readonly Decoration[]): number | null {
	for (const decoration of decorations) {
		const id = (decoration.spec as { html_block_draft?: unknown }).html_block_draft;
		if (typeof id === 'number') return id;
	}
	return null;
}

class HtmlBlockView extends OutlinedWhenSelected implements NodeView {
	readonly dom: HTMLDivElement;
	readonly #preview: HTMLDivElement;
	readonly #source: HTMLDivElement;
	readonly #field: HTMLTextAreaElement;
	readonly #notice: HTMLDivElement;
	readonly #toggle: HTMLButtonElement;
	#node: Node;
	#shown_value: string | null = null;
	#open = false;
	#draft: number | null = null;

	constructor(
		node: Node,
		readonly view: EditorView,
		readonly get_pos: () => number | undefined,
		decorations: readonly Decoration[],
		readonly tools: MarkdownTools,
		readonly drafts: DraftTexts,
		readonly options: HtmlBlockOptions
	) {
		super();
		this.#node = node;
		this.dom = document.createElement('div');
		this.dom.className = 'html-block';
		const badge = document.createElement('span');
		badge.className = 'html-block__badge';
		badge.contentEditable = 'false';
		badge.textContent = 'HTML';
		this.#toggle = document.createElement('button');
		this.#toggle.type = 'button';
		this.#toggle.className = 'html-block__toggle';
		this.#toggle.contentEditable = 'false';
		this.#preview = document.createElement('div');
		this.#preview.className = 'html-block__preview';
		this.#source = document.createElement('div');
		this.#source.className = 'html-block__source';
		this.#field = document.createElement('textarea');
		this.#field.className = 'html-block__field';
		this.#field.spellcheck = false;
		this.#source.append(this.#field);
		this.#notice = document.createElement('div');
		this.#notice.className = 'html-block__notice';
		this.#notice.setAttribute('role', 'alert');
		this.#notice.hidden = true;
		this.dom.append(badge, this.#toggle, this.#preview, this.#source, this.#notice);
		this.#show_toggle();
		this.#render_preview();
		this.#listen();
		this.#adopt(draft_of(decorations));
	}

	get is_open(): boolean {
		return this.#open;
	}

	update(node: Node, decorations: readonly Decoration[]): boolean {
		if (node.type !== this.#node.type) return false;
		const old_value = String(this.#node.attrs.value);
		this.#node = node;
		this.#render_preview();
		const placed = draft_of(decorations);
		if (placed !== null && placed !== this.#draft) {
			this.#adopt(placed);
			return true;
		}
		const lost_draft = this.#draft !== null && placed === null;
		if (this.#open && (String(node.attrs.value) !== old_value || lost_draft)) this.#outside_change(lost_draft);
		return true;
	}

	stopEvent(event: Event): boolean {
		const target = event.target;
		if (!(target instanceof globalThis.Node)) return false;
		return this.#source.contains(target) || this.#toggle.contains(target);
	}

	ignoreMutation(mutation: ViewMutationRecord): boolean {
		return this.#open || mutation.type !== 'selection';
	}

	destroy(): void {
		this.#open = false;
	}

	/** Opens the field on the stored value, or focuses it when it is open already. */
	open(): void {
		if (!this.view.editable) return;
		if (!this.#open) {
			this.#fill(String(this.#node.attrs.value));
			this.#set_open(true);
		}
		this.#field.focus();
		this.#field.setSelectionRange(0, 0);
	}

	/** Closes the field when its text may be stored; a text that may not keeps it open. */
	close(return_focus: boolean): void {
		if (!this.#open) return;
		const verdict = this.#verdict();
		if (verdict === 'unclosed' || verdict === 'not_one_block' || verdict === 'joins_neighbor') {
			this.#show_notice(verdict);
			return;
		}
		this.#set_open(false);
		this.#show_notice(null);
		this.#drop_draft();
		const pos = this.get_pos();
		if (pos === undefined) return;
		let tr = this.view.state.tr;
		if (verdict === 'empty') tr = tr.delete(pos, pos + this.#node.nodeSize);
		else if (verdict === 'fits')
			tr = tr.setNodeMarkup(pos, undefined, { ...this.#node.attrs, value: this.#field.value.trim() });
		else if (!return_focus) return;
		if (return_focus) tr = select_after_edit(tr, pos, 'html_block');
		this.view.dispatch(tr);
		if (return_focus) this.view.focus();
	}

	#listen(): void {
		this.#toggle.addEventListener('mousedown', (event) => event.preventDefault());
		this.#toggle.addEventListener('click', (event) => {
			event.preventDefault();
			if (this.#open) this.close(true);
			else this.open();
		});
		this.#field.addEventListener('input', () => this.#on_input());
		this.#field.addEventListener('keydown', (event) => {
			if (event.key !== 'Escape') return;
			event.preventDefault();
			this.close(true);
		});
		this.#field.addEventListener('blur', () => {
			if (document.hasFocus()) this.close(false);
		});
		this.#preview.addEventListener('click', (event) => {
			if (event.target instanceof Element && event.target.closest('a') !== null) event.preventDefault();
		});
		this.#preview.addEventListener('auxclick', (event) => {
			if (event.target instanceof Element && event.target.closest('a') !== null) event.preventDefault();
		});
		this.#preview.addEventListener('dragstart', (event) => event.preventDefault());
		this.dom.addEventListener('dblclick', (event) => {
			if (event.target instanceof Element && event.target.closest('a') !== null) return;
			if (this.#source.contains(event.target as globalThis.Node)) return;
			event.preventDefault();
			this.open();
		});
		this.dom.addEventListener(OPEN_MARKUP_EVENT, () => this.open());
	}

	#verdict(): HtmlBlockVerdict {
		const text = this.#field.value;
		const trimmed = text.trim();
		if (trimmed === '') return 'empty';
		const value = String(this.#node.attrs.value);
		if (text === value || trimmed === value) return 'held';
		const pos = this.get_pos();
		if (pos === undefined) return 'not_one_block';
		return probe_html_block(trimmed, this.view.state.doc.resolve(pos), this.tools);
	}

	#on_input(): void {
		this.#source.dataset.text = this.#field.value;
		const verdict = this.#verdict();
		this.#show_notice(verdict === 'fits' || verdict === 'held' ? null : verdict);
		const pos = this.get_pos();
		if (pos === undefined) return;
		let tr = this.view.state.tr;
		let started = false;
		if (verdict === 'fits')
			tr = tr.setNodeMarkup(pos, undefined, { ...this.#node.attrs, value: this.#field.value.trim() });
		if (verdict === 'fits' || verdict === 'held') this.#drop_draft();
		else if (this.#draft === null) {
			this.#draft = this.drafts.start(this.#field.value);
			tr = tr.setMeta(html_block_drafts_key, { add: { id: this.#draft, pos } } satisfies DraftMeta);
			started = true;
		} else this.drafts.texts.set(this.#draft, this.#field.value);
		if (tr.docChanged || started) this.view.dispatch(tr);
	}

	#adopt(placed: number | null): void {
		if (placed === null) return;
		const text = this.drafts.texts.get(placed);
		if (text === undefined) return;
		this.#draft = placed;
		this.#fill(text);
		this.#set_open(true);
		const verdict = this.#verdict();
		this.#show_notice(verdict === 'fits' || verdict === 'held' ? null : verdict);
		if (verdict === 'held') this.#drop_draft();
		else if (verdict === 'fits') queueMicrotask(() => this.#on_input());
	}

	#outside_change(lost_draft: boolean): void {
		const value = String(this.#node.attrs.value);
		if (this.#field.value.trim() === value.trim()) {
			if (this.#field.value.trim() === '') this.#show_notice('empty');
			else {
				this.#drop_draft();
				this.#show_notice(null);
			}
			return;
		}
		if (lost_draft && this.#draft !== null && this.drafts.texts.has(this.#draft)) {
			// The draft now belongs to another block: this one shows its stored value again.
			this.#draft = null;
			this.#set_open(false);
			this.#show_notice(null);
			return;
		}
		this.#drop_draft();
		this.#fill(value);
		this.#show_notice(null);
	}

	#drop_draft(): void {
		if (this.#draft === null) return;
		this.drafts.texts.delete(this.#draft);
		this.#draft = null;
	}

	#fill(text: string): void {
		this.#field.value = text;
		this.#source.dataset.text = text;
	}

	#set_open(open: boolean): void {
		this.#open = open;
		this.dom.toggleAttribute('data-editing', open);
		this.#show_toggle();
	}

	#show_notice(verdict: Exclude<HtmlBlockVerdict, 'fits' | 'held'> | null): void {
		this.#notice.hidden = verdict === null;
		this.#notice.textContent = verdict === null ? '' : HTML_BLOCK_NOTICES[verdict];
		this.dom.toggleAttribute('data-unsaved', verdict !== null);
	}

	#show_toggle(): void {
		const label = this.#open ? 'Show rendered HTML' : 'Edit HTML';
		this.#toggle.title = label;
		this.#toggle.setAttribute('aria-label', label);
		this.#toggle.replaceChildren(icon_element(this.#open ? 'check' : 'pencil', 14));
	}

	#render_preview(): void {
		const value = String(this.#node.attrs.value);
		if (value === this.#shown_value) return;
		this.#shown_value = value;
		const sanitised = sanitise_html(value);
		this.dom.toggleAttribute('data-empty', sanitised.is_empty);
		if (sanitised.is_empty) {
			const markup = document.createElement('pre');
			markup.className = 'html-block__markup';
			markup.textContent = value;
			this.#preview.replaceChildren(markup);
			return;
		}
		show_unloaded_images(sanitised, this.options.load_image);
		this.#preview.replaceChildren(sanitised.fragment);
	}
}

function drafts_plugin(drafts: DraftTexts): Plugin<DraftEntry[]> {
	const keep = (entries: DraftEntry[], doc: Node): DraftEntry[] =>
		entries.filter((entry) => drafts.texts.has(entry.id) && doc.nodeAt(entry.pos)?.type.name === 'html_block');
	return new Plugin<DraftEntry[]>({
		key: html_block_drafts_key,
		state: {
			init: () => [],
			apply: (tr, entries) => {
				const mapped: DraftEntry[] = [];
				for (const entry of entries) {
					const result = tr.mapping.mapResult(entry.pos, 1);
					if (!result.deletedAfter) mapped.push({ id: entry.id, pos: result.pos });
				}
				const meta = tr.getMeta(html_block_drafts_key) as DraftMeta | undefined;
				if (meta !== undefined) {
					const others = mapped.filter((entry) => entry.id !== meta.add.id && entry.pos !== meta.add.pos);
					return keep([...others, meta.add], tr.doc);
				}
				return keep(mapped, tr.doc);
			}
		},
		props: {
			decorations: (state: EditorState) => {
				const entries = html_block_drafts_key.getState(state) ?? [];
				if (entries.length === 0) return DecorationSet.empty;
				return DecorationSet.create(
					state.doc,
					entries.map((entry) => {
						const node = state.doc.nodeAt(entry.pos);
						return Decoration.node(entry.pos, entry.pos + (node?.nodeSize ?? 1), {}, { html_block_draft: entry.id });
					})
				);
			}
		},
		view: () => ({
			update: (view) => {
				const placed = new Set((html_block_drafts_key.getState(view.state) ?? []).map((entry) => entry.id));
				for (const id of [...drafts.texts.keys()]) if (!placed.has(id)) drafts.texts.delete(id);
			}
		})
	});
}

/**
 * Enter on a selected HTML block opens its field. Text typed while the block is selected (as it is
 * with the caret at the start of a note that begins with one) goes into a new paragraph before it:
 * a keystroke never replaces the block.
 */
const open_plugin = $prose(
	() =>
		new Plugin({
			key: new PluginKey('html-block-open'),
			props: {
				handleTextInput: (view, _from, _to, text) => {
					const selection = view.state.selection;
					if (!(selection instanceof NodeSelection) || selection.node.type.name !== 'html_block') return false;
					const paragraph = view.state.schema.nodes.paragraph;
					if (paragraph === undefined || text === '') return false;
					const at = selection.from;
					const tr = view.state.tr.insert(at, paragraph.create(null, view.state.schema.text(text)));
					tr.setSelection(TextSelection.create(tr.doc, at + 1 + text.length));
					view.dispatch(tr.scrollIntoView());
					return true;
				},
				handleKeyDown: enter_opens('html_block', OPEN_MARKUP_EVENT)
			}
		})
);

function tight_items_with_html(doc: Node, from: number, to: number, items: Map<number, Node>): void {
	const add_ancestors = (pos: number) => {
		const $pos = doc.resolve(Math.min(pos, doc.content.size));
		for (let depth = $pos.depth; depth > 0; depth -= 1) {
			const node = $pos.node(depth);
			if (is_tight_item_with_html(node)) items.set($pos.before(depth), node);
		}
	};
	add_ancestors(from);
	add_ancestors(to);
	doc.nodesBetween(from, to, (node, pos) => {
		if (is_tight_item_with_html(node)) items.set(pos, node);
	});
}

function is_tight_item_with_html(node: Node): boolean {
	if (node.type.name !== 'list_item' || node.attrs.spread === true) return false;
	let has = false;
	node.forEach((child) => {
		if (child.type.name === 'html_block') has = true;
	});
	return has;
}

function spacing_plugin(ctx: Ctx): Plugin {
	return new Plugin({
		key: html_block_list_spacing_key,
		appendTransaction: (transactions, old_state, state) => {
			const changing = transactions.filter((tr) => tr.docChanged);
			if (changing.length === 0 || changing.some(is_loaded_content)) return null;
			const ranges: [number, number][] = [];
			for (const tr of changing) ranges.push(...touched_ranges(tr));
			const items = new Map<number, Node>();
			for (const [from, to] of ranges) {
				const $from = state.doc.resolve(Math.min(from, state.doc.content.size));
				const inside_text =
					$from.parent.isTextblock &&
					$from.parent.content.size > 0 &&
					to <= $from.end() &&
					old_state.doc.resolve(Math.min(from, old_state.doc.content.size)).parent.content.size > 0;
				if (inside_text) continue;
				tight_items_with_html(state.doc, from, Math.min(to, state.doc.content.size), items);
			}
			if (items.size === 0) return null;
			const tools = markdown_tools(ctx);
			let tr = state.tr;
			for (const [pos, item] of items) {
				const list = state.doc.resolve(pos).parent;
				if (!item_survives_round_trip(item, list, tools))
					tr = tr.setNodeMarkup(pos, undefined, { ...item.attrs, spread: true });
			}
			return tr.docChanged ? tr : null;
		}
	});
}

/** The pieces of raw HTML blocks and of HTML inside text, installed together. */
export function html_block_plugins(options: HtmlBlockOptions = {}): MilkdownPlugin[] {
	const drafts = new DraftTexts();
	const view = $view(
		html_block_node,
		(ctx) => (node, editor_view, get_pos, decorations) =>
			new HtmlBlockView(node, editor_view, get_pos, decorations, markdown_tools(ctx), drafts, options)
	);
	return [
		remark_html_block,
		html_block_node,
		view,
		inline_html_plugins(options.load_image),
		$prose(() => drafts_plugin(drafts)),
		open_plugin,
		$prose((ctx) => spacing_plugin(ctx))
	].flat();
}
