// HTML inside running text: each tag or comment stays one atom holding its source byte for byte;
// what it shows comes from the same sanitiser as the HTML block preview. An opening and a closing
// tag in one text block draw their element around the text between them.
import { htmlSchema } from '@milkdown/preset-commonmark';
import { parserCtx } from '@milkdown/core';
import type { Ctx, MilkdownPlugin } from '@milkdown/ctx';
import type { Node } from '@milkdown/prose/model';
import { Plugin, PluginKey, type EditorState } from '@milkdown/prose/state';
import { Decoration, DecorationSet, type EditorView, type NodeView } from '@milkdown/prose/view';
import { $prose, $view } from '@milkdown/utils';
import { is_comment_only } from './syntax';
import { sanitise_html, show_unloaded_images, VOID_ELEMENTS, type SanitisedHtml } from './sanitise';
import { enter_opens, OutlinedWhenSelected, select_after_edit, type HtmlImageLoader } from './node_views';
import { touched_ranges } from './touched_ranges';

const TAG = /^<(\/?)([a-zA-Z][a-zA-Z0-9-]*)(?=[\s/>])[\s\S]*?(\/?)>$/;

export type InlineHtmlKind = 'comment' | 'open' | 'close' | 'element' | 'other';

export interface InlineTag {
	kind: InlineHtmlKind;
	/** The element name in lower case, for tags. */
	name: string;
}

/** What one piece of inline HTML is: a comment, an opening or closing tag, a whole element, or else. */
export function inline_tag(value: string): InlineTag {
	const trimmed = value.trim();
	if (trimmed.startsWith('<!--') && is_comment_only(trimmed)) return { kind: 'comment', name: '' };
	const tag = TAG.exec(trimmed);
	if (tag === null) return { kind: 'other', name: '' };
	const name = tag[2].toLowerCase();
	if (tag[1] === '/') return { kind: 'close', name };
	if (tag[3] === '/' || VOID_ELEMENTS.has(name)) return { kind: 'element', name };
	return { kind: 'open', name };
}

// Notes repeat the same few tags: their sanitised attributes are kept, a bounded number of them.
const KEPT_TAGS = 512;
const kept_attributes = new Map<string, Record<string, string> | null>();

/** The attributes the sanitiser keeps of an opening tag, or null when its element is not shown. */
function element_attributes(value: string, name: string): Record<string, string> | null {
	const kept = kept_attributes.get(value);
	if (kept !== undefined) return kept;
	const { fragment } = sanitise_html(`${value}</${name}>`);
	const element = fragment.firstChild;
	let attributes: Record<string, string> | null = null;
	if (element instanceof Element && element.localName === name) {
		attributes = {};
		for (const attribute of Array.from(element.attributes)) attributes[attribute.name] = attribute.value;
	}
	if (kept_attributes.size >= KEPT_TAGS) kept_attributes.clear();
	kept_attributes.set(value, attributes);
	return attributes;
}

/** The elements that opening and closing tags of a text block draw around the text between them. */
export function paired_elements(block: Node, start: number, found: Decoration[]): void {
	const open: { name: string; value: string; from: number }[] = [];
	block.forEach((child, offset) => {
		if (child.type.name !== 'html') return;
		const value = String(child.attrs.value);
		const tag = inline_tag(value);
		const at = start + offset;
		if (tag.kind === 'open') open.push({ name: tag.name, value, from: at + child.nodeSize });
		if (tag.kind !== 'close') return;
		let index = open.length - 1;
		while (index >= 0 && open[index].name !== tag.name) index -= 1;
		if (index < 0) return;
		const [opening] = open.splice(index);
		draw_element(opening, at, found);
	});
	// A tag left open takes in the rest of its block, as it does in a browser.
	const end = start + block.content.size;
	for (const opening of open) draw_element(opening, end, found);
}

function draw_element(opening: { name: string; value: string; from: number }, to: number, found: Decoration[]): void {
	if (opening.from >= to) return;
	const attributes = element_attributes(opening.value, opening.name);
	if (attributes === null) return;
	found.push(
		Decoration.inline(opening.from, to, { ...attributes, nodeName: opening.name, class: 'inline-html-element' })
	);
}

function has_inline_html(block: Node): boolean {
	let has = false;
	block.forEach((child) => {
		if (child.type.name === 'html') has = true;
	});
	return has;
}

/** Whether a paragraph holds nothing but comments (and white space). */
function holds_only_comments(block: Node): boolean {
	let comments = 0;
	let other = false;
	block.forEach((child) => {
		if (child.type.name === 'html' && inline_tag(String(child.attrs.value)).kind === 'comment') comments += 1;
		else if (!(child.isText && (child.text ?? '').trim() === '')) other = true;
	});
	return comments > 0 && !other;
}

function block_decorations(block: Node, pos: number, found: Decoration[]): void {
	if (!has_inline_html(block)) return;
	paired_elements(block, pos + 1, found);
	if (block.type.name === 'paragraph' && holds_only_comments(block))
		found.push(Decoration.node(pos, pos + block.nodeSize, { class: 'comment-only' }));
}

function decorations_between(doc: Node, from: number, to: number): Decoration[] {
	const found: Decoration[] = [];
	doc.nodesBetween(from, to, (node, pos) => {
		if (!node.isTextblock) return true;
		block_decorations(node, pos, found);
		return false;
	});
	return found;
}

export const inline_html_key = new PluginKey<DecorationSet>('inline-html');

function block_bounds(doc: Node, pos: number): [number, number] {
	const $pos = doc.resolve(Math.max(0, Math.min(pos, doc.content.size)));
	for (let depth = $pos.depth; depth > 0; depth -= 1) {
		if ($pos.node(depth).isTextblock) return [$pos.before(depth), $pos.after(depth)];
	}
	return [pos, pos];
}

function decorations_plugin(): Plugin<DecorationSet> {
	return new Plugin<DecorationSet>({
		key: inline_html_key,
		state: {
			init: (_config, state: EditorState) =>
				DecorationSet.create(state.doc, decorations_between(state.doc, 0, state.doc.content.size)),
			apply: (tr, set) => {
				if (!tr.docChanged) return set;
				let next = set.map(tr.mapping, tr.doc);
				for (const [from, to] of touched_ranges(tr)) {
					const [start] = block_bounds(tr.doc, from);
					const [, end] = block_bounds(tr.doc, to);
					const lo = Math.min(start, from);
					const hi = Math.max(end, to);
					// Only what lies inside the range: a paragraph that ends where it starts, or starts
					// where it ends, is not drawn again and keeps what it was drawn with.
					next = next.remove(next.find(lo, hi).filter((found) => found.from >= lo && found.to <= hi));
					next = next.add(tr.doc, decorations_between(tr.doc, lo, Math.min(hi, tr.doc.content.size)));
				}
				return next;
			}
		},
		props: {
			decorations: (state) => inline_html_key.getState(state),
			handleDOMEvents: {
				// Links written in HTML are shown, not followed.
				click: (_view, event) => inert_link(event),
				auxclick: (_view, event) => inert_link(event)
			}
		}
	});
}

function inert_link(event: MouseEvent): boolean {
	const target = event.target instanceof Element ? event.target : null;
	if (target?.closest('a.inline-html-element, .inline-html a') == null) return false;
	event.preventDefault();
	return true;
}

/** Whether a text reads back as exactly this one piece of inline HTML. */
function reads_as_inline_html(ctx: Ctx, text: string): boolean {
	try {
		const doc = ctx.get(parserCtx)(`x${text}x`);
		const paragraph = doc.childCount === 1 ? doc.firstChild : null;
		if (paragraph?.type.name !== 'paragraph' || paragraph.childCount !== 3) return false;
		const middle = paragraph.child(1);
		return middle.type.name === 'html' && middle.attrs.value === text;
	} catch {
		return false;
	}
}

export const INLINE_HTML_NOTICE = 'Not saved: Markdown would not read this as one HTML tag or comment.';

/** One piece of inline HTML: what it shows, its source while selected, and a field to edit it. */
class InlineHtmlView extends OutlinedWhenSelected implements NodeView {
	readonly dom: HTMLSpanElement;
	readonly #shown: HTMLSpanElement;
	readonly #source: HTMLSpanElement;
	#field: HTMLInputElement | null = null;
	#node: Node;

	constructor(
		node: Node,
		readonly view: EditorView,
		readonly get_pos: () => number | undefined,
		readonly ctx: Ctx,
		readonly load_image: HtmlImageLoader | undefined
	) {
		super();
		this.#node = node;
		this.dom = document.createElement('span');
		this.dom.className = 'inline-html';
		this.#shown = document.createElement('span');
		this.#shown.className = 'inline-html__shown';
		this.#source = document.createElement('span');
		this.#source.className = 'inline-html__source';
		this.dom.append(this.#shown, this.#source);
		this.dom.addEventListener('dblclick', (event) => {
			event.preventDefault();
			this.open();
		});
		this.dom.addEventListener(OPEN_INLINE_HTML_EVENT, () => this.open());
		this.#render();
	}

	update(node: Node): boolean {
		if (node.type !== this.#node.type) return false;
		if (node.attrs.value !== this.#node.attrs.value) {
			this.#node = node;
			this.#render();
		}
		return true;
	}

	stopEvent(event: Event): boolean {
		return this.#field !== null && event.target === this.#field;
	}

	ignoreMutation(): boolean {
		return true;
	}

	destroy(): void {
		this.#field = null;
	}

	/** Opens the field on the source; Enter or leaving it stores a text that reads back as one piece. */
	open(): void {
		if (!this.view.editable || this.#field !== null) return;
		const field = document.createElement('input');
		field.className = 'inline-html__field';
		field.spellcheck = false;
		field.value = String(this.#node.attrs.value);
		field.size = Math.max(4, field.value.length);
		field.addEventListener('input', () => {
			field.size = Math.max(4, field.value.length);
			field.removeAttribute('aria-invalid');
			field.title = '';
		});
		field.addEventListener('keydown', (event) => {
			if (event.key === 'Enter') {
				event.preventDefault();
				this.#close(true, true);
			} else if (event.key === 'Escape') {
				event.preventDefault();
				this.#close(false, true);
			}
		});
		field.addEventListener('blur', () => {
			if (document.hasFocus()) this.#close(true, false);
		});
		this.#field = field;
		this.dom.dataset.editing = '';
		this.dom.append(field);
		field.focus();
	}

	#close(store: boolean, return_focus: boolean): void {
		const field = this.#field;
		if (field === null) return;
		const text = field.value;
		const pos = this.get_pos();
		if (store && text !== this.#node.attrs.value && text.trim() !== '' && !reads_as_inline_html(this.ctx, text)) {
			field.setAttribute('aria-invalid', 'true');
			field.title = INLINE_HTML_NOTICE;
			if (!return_focus) return;
			field.focus();
			return;
		}
		this.#field = null;
		field.remove();
		delete this.dom.dataset.editing;
		if (pos === undefined) return;
		let tr = this.view.state.tr;
		if (store && text.trim() === '') tr = tr.delete(pos, pos + this.#node.nodeSize);
		else if (store && text !== this.#node.attrs.value)
			tr = tr.setNodeMarkup(pos, undefined, { ...this.#node.attrs, value: text });
		if (return_focus) tr = select_after_edit(tr, pos, 'html');
		if (tr.docChanged || return_focus) this.view.dispatch(tr);
		if (return_focus) this.view.focus();
	}

	#render(): void {
		const value = String(this.#node.attrs.value);
		const tag = inline_tag(value);
		this.dom.dataset.kind = tag.kind;
		this.#source.textContent = value;
		if (tag.kind === 'comment') this.dom.title = value;
		else this.dom.removeAttribute('title');
		if (tag.kind === 'comment') {
			this.#shown.replaceChildren();
			return;
		}
		if (tag.kind !== 'element' && tag.kind !== 'other') {
			this.#shown.replaceChildren();
			return;
		}
		const sanitised: SanitisedHtml = sanitise_html(value);
		show_unloaded_images(sanitised, this.load_image);
		this.#shown.replaceChildren(sanitised.fragment);
	}
}

export const OPEN_INLINE_HTML_EVENT = 'inline-html:open';

/** The pieces of inline HTML, installed together after the CommonMark preset. */
export function inline_html_plugins(load_image?: HtmlImageLoader): MilkdownPlugin[] {
	const view = $view(
		htmlSchema.node,
		(ctx) => (node, editor_view, get_pos) => new InlineHtmlView(node, editor_view, get_pos, ctx, load_image)
	);
	const open = $prose(
		() =>
			new Plugin({
				key: new PluginKey('inline-html-open'),
				props: { handleKeyDown: enter_opens('html', OPEN_INLINE_HTML_EVENT) }
			})
	);
	return [view, $prose(() => decorations_plugin()), open].flat();
}
