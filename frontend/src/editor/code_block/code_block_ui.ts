import type { Fragment, Node } from '@milkdown/prose/model';
import { ReplaceStep } from '@milkdown/prose/transform';
import { Plugin, PluginKey, type EditorState, type Transaction } from '@milkdown/prose/state';
import {
	Decoration,
	DecorationSet,
	type EditorView,
	type NodeView,
	type ViewMutationRecord
} from '@milkdown/prose/view';
import { codeBlockSchema } from '@milkdown/preset-commonmark';
import { $prose, $view } from '@milkdown/utils';
import { create_logger } from '$shared/logger';
import { lock_user_select } from '$shared/selection_lock';
import type { CodeBlockHeight } from '../editor_types';
import { CODE_LANGUAGES } from './grammars';
import {
	applied_height,
	compact_height,
	normalise_height,
	normalise_heights,
	read_flags,
	same_height
} from './heights';
import { icon_element, type IconName } from './icons';

export interface CodeBlockUiState {
	positions: number[];
	values: CodeBlockHeight[];
	/** A node decoration on each block with a stored value: how its view learns the value. */
	decorations: DecorationSet;
}

export type CodeBlockUiMeta =
	{ kind: 'set_heights'; heights: readonly unknown[] } | { kind: 'set_height'; ordinal: number; height: unknown };

export const code_block_ui_key = new PluginKey<CodeBlockUiState>('code-block-ui');

const log = create_logger('code_block_header');
const COPY_RESET_MS = 1_500;
const DEFAULT_WINDOW_HEIGHT = 900;

/** Every code block, at any depth, in document order. */
export function code_block_positions(doc: Node): number[] {
	const positions: number[] = [];
	doc.descendants((node, pos) => {
		if (node.type.name === 'code_block') positions.push(pos);
		return !node.isTextblock;
	});
	return positions;
}

function holds_code_block(fragment: Fragment): boolean {
	let found = false;
	fragment.descendants((node) => {
		if (node.type.name === 'code_block') found = true;
		return !found && !node.isTextblock;
	});
	return found;
}

/**
 * The code blocks' positions after a transaction of one replacement that neither covers a code
 * block's start nor brings one in (typing, for one): the old ones mapped, without walking the
 * document. Null when the document must be walked again.
 */
function followed_positions(tr: Transaction, positions: readonly number[]): number[] | null {
	const step = tr.steps.length === 1 ? tr.steps[0] : null;
	if (!(step instanceof ReplaceStep)) return null;
	const { from, to, slice } = step;
	if (positions.some((pos) => pos >= from && pos < to) || holds_code_block(slice.content)) return null;
	return positions.map((pos) => tr.mapping.map(pos, 1));
}

function same_list<T>(a: readonly T[], b: readonly T[], same: (x: T, y: T) => boolean): boolean {
	return a.length === b.length && a.every((value, i) => same(value, b[i]));
}

function height_decorations(
	doc: Node,
	positions: readonly number[],
	values: readonly CodeBlockHeight[]
): DecorationSet {
	const decorations: Decoration[] = [];
	positions.forEach((pos, ordinal) => {
		const height = values[ordinal];
		const node = height === null ? null : doc.nodeAt(pos);
		if (node) decorations.push(Decoration.node(pos, pos + node.nodeSize, {}, { code_block_height: height }));
	});
	return decorations.length === 0 ? DecorationSet.empty : DecorationSet.create(doc, decorations);
}

/** The value a block's decorations carry; null for a block without one. */
function height_of(decorations: readonly Decoration[]): CodeBlockHeight {
	for (const decoration of decorations) {
		const spec = decoration.spec as { code_block_height?: CodeBlockHeight };
		if (spec.code_block_height !== undefined) return spec.code_block_height;
	}
	return null;
}

function initial_state(doc: Node): CodeBlockUiState {
	const positions = code_block_positions(doc);
	return { positions, values: positions.map(() => null), decorations: DecorationSet.empty };
}

function next_state(tr: Transaction, value: CodeBlockUiState, state: EditorState): CodeBlockUiState {
	let { positions, values } = value;
	if (tr.docChanged) {
		positions = followed_positions(tr, value.positions) ?? code_block_positions(state.doc);
		const ordinal_at = new Map(positions.map((pos, ordinal) => [pos, ordinal]));
		const followed: CodeBlockHeight[] = positions.map(() => null);
		value.positions.forEach((pos, ordinal) => {
			const height = value.values[ordinal];
			if (height === null) return;
			const mapped = tr.mapping.mapResult(pos, 1);
			if (mapped.deletedAfter) return;
			const target = ordinal_at.get(mapped.pos);
			if (target !== undefined) followed[target] = height;
		});
		values = followed;
	}
	const meta = tr.getMeta(code_block_ui_key) as CodeBlockUiMeta | undefined;
	if (meta?.kind === 'set_heights') values = normalise_heights(meta.heights, positions.length);
	else if (meta?.kind === 'set_height' && meta.ordinal >= 0 && meta.ordinal < values.length) {
		values = values.map((height, ordinal) => (ordinal === meta.ordinal ? normalise_height(meta.height) : height));
	}
	const same_values = same_list(values, value.values, same_height);
	const same_positions = same_list(positions, value.positions, (a, b) => a === b);
	if (same_values && (!tr.docChanged || (same_positions && value.decorations === DecorationSet.empty))) return value;
	if (same_values) values = value.values;
	// The decorations span their blocks, so they are placed again whenever the document changes.
	return { positions, values, decorations: height_decorations(state.doc, positions, values) };
}

export function css_zoom(element: Element): number {
	const zoom = (element as Element & { currentCSSZoom?: number }).currentCSSZoom;
	return typeof zoom === 'number' && zoom > 0 ? zoom : 1;
}

function window_height(element: Element): number {
	const inner = typeof window === 'undefined' ? 0 : window.innerHeight;
	return (inner > 0 ? inner : DEFAULT_WINDOW_HEIGHT) / css_zoom(element);
}

const supports_container_units = () =>
	typeof CSS !== 'undefined' && typeof CSS.supports === 'function' && CSS.supports('width: 1cqw');

/** One observer for every block of the page: it tells each block whether its code overflows. */
class SharedObserver {
	#observer: ResizeObserver | null = null;
	readonly #callbacks = new Map<Element, () => void>();

	constructor(readonly options: ResizeObserverOptions = {}) {}

	observe(element: Element, callback: () => void): void {
		if (typeof ResizeObserver === 'undefined') return;
		this.#observer ??= new ResizeObserver((entries) => {
			for (const entry of entries) this.#callbacks.get(entry.target)?.();
		});
		this.#callbacks.set(element, callback);
		this.#observer.observe(element, this.options);
	}

	unobserve(element: Element): void {
		if (!this.#callbacks.delete(element)) return;
		this.#observer?.unobserve(element);
		if (this.#callbacks.size === 0) {
			this.#observer?.disconnect();
			this.#observer = null;
		}
	}
}

const overflow_observer = new SharedObserver();
const layout_observer = new SharedObserver({ box: 'border-box' });

function button(class_name: string, label: string): HTMLButtonElement {
	const element = document.createElement('button');
	element.type = 'button';
	element.className = class_name;
	element.title = label;
	element.setAttribute('aria-label', label);
	return element;
}

function set_icon(element: HTMLElement, name: IconName): void {
	element.replaceChildren(icon_element(name, 14));
}

interface Drag {
	pointer_id: number;
	start_y: number;
	start_height: number;
	zoom: number;
	last_height: number | null;
	release: () => void;
}

/** Header with language picker and buttons, the code, and a handle to drag its height. */
export class CodeBlockView implements NodeView {
	readonly dom: HTMLDivElement;
	readonly contentDOM: HTMLElement;
	readonly #pre: HTMLPreElement;
	readonly #header: HTMLDivElement;
	readonly #handle: HTMLButtonElement;
	readonly #trigger: HTMLButtonElement;
	readonly #list: HTMLDivElement;
	readonly #expand: HTMLButtonElement;
	readonly #widen: HTMLButtonElement;
	readonly #copy: HTMLButtonElement;
	#node: Node;
	#value: CodeBlockHeight = null;
	#drag: Drag | null = null;
	#copy_timer: ReturnType<typeof setTimeout> | null = null;
	#destroyed = false;
	#last_chrome: number | null = null;
	// The icon each toggle shows; drawn once the toggle is shown, which most blocks never do.
	readonly #icons = new Map<HTMLButtonElement, IconName>();

	constructor(
		node: Node,
		readonly view: EditorView,
		readonly get_pos: () => number | undefined,
		decorations: readonly Decoration[]
	) {
		this.#node = node;
		this.dom = document.createElement('div');
		this.dom.className = 'code-block-wrapper';
		const body = document.createElement('div');
		body.className = 'code-block-body';
		this.#header = document.createElement('div');
		this.#header.className = 'code-block-header';
		this.#header.contentEditable = 'false';

		const picker = document.createElement('div');
		picker.className = 'code-block-lang-picker';
		this.#trigger = button('code-block-lang-picker__trigger', 'Language');
		this.#trigger.setAttribute('aria-haspopup', 'listbox');
		this.#list = document.createElement('div');
		this.#list.className = 'code-block-lang-picker__list';
		this.#list.setAttribute('role', 'listbox');
		this.#list.hidden = true;
		picker.append(this.#trigger, this.#list);

		const actions = document.createElement('div');
		actions.className = 'code-block-actions';
		this.#widen = button('code-block-action code-block-widen', '');
		this.#expand = button('code-block-action code-block-expand', '');
		this.#copy = button('code-block-action code-block-copy', 'Copy code');
		set_icon(this.#copy, 'copy');
		actions.append(this.#widen, this.#expand, this.#copy);
		this.#header.append(picker, actions);

		this.#pre = document.createElement('pre');
		this.contentDOM = document.createElement('code');
		this.#pre.append(this.contentDOM);
		body.append(this.#header, this.#pre);

		this.#handle = button('code-block-resize-handle', 'Resize code block');
		this.#handle.removeAttribute('title');
		this.dom.append(body, this.#handle);

		this.#trigger.addEventListener('click', this.#toggle_list);
		this.#list.addEventListener('click', this.#on_choose);
		this.#expand.addEventListener('click', () => this.#toggle('expanded'));
		this.#widen.addEventListener('click', () => this.#toggle('widened'));
		this.#copy.addEventListener('click', this.#on_copy);
		for (const control of [this.#header, this.#handle]) {
			// The buttons never move the editor's selection.
			control.addEventListener('mousedown', (event) => {
				if (event.target !== this.#list && !(event.target instanceof HTMLElement && event.target.closest('input')))
					event.preventDefault();
			});
		}
		this.#handle.addEventListener('pointerdown', this.#on_press);
		this.#handle.addEventListener('pointermove', this.#on_move);
		this.#handle.addEventListener('pointerup', this.#on_release);
		this.#handle.addEventListener('pointercancel', this.#on_release);

		this.#render_language();
		this.#show(height_of(decorations));
		overflow_observer.observe(this.#pre, this.#measure_overflow);
		layout_observer.observe(this.#pre, this.#nudge_layout);
	}

	get node(): Node {
		return this.#node;
	}

	update(node: Node, decorations: readonly Decoration[]): boolean {
		if (node.type !== this.#node.type) return false;
		this.#node = node;
		this.#render_language();
		this.#show(height_of(decorations));
		return true;
	}

	/** Shows a stored value on this block. */
	#show(value: CodeBlockHeight): void {
		this.#value = value;
		const { expanded, widened, height } = read_flags(value);
		const dataset = this.dom.dataset;
		if (expanded) {
			dataset.expanded = '';
			delete dataset.visualHeight;
			this.#pre.style.removeProperty('height');
			this.#pre.style.maxHeight = 'none';
		} else if (height !== null) {
			delete dataset.expanded;
			const shown = applied_height(height, window_height(this.dom));
			dataset.visualHeight = String(shown);
			this.#pre.style.height = `${shown}px`;
			this.#pre.style.maxHeight = 'none';
		} else {
			delete dataset.expanded;
			delete dataset.visualHeight;
			this.#pre.style.removeProperty('height');
			this.#pre.style.removeProperty('max-height');
		}
		if (widened) dataset.widened = '';
		else delete dataset.widened;
		this.#handle.hidden = expanded;
		this.#label(
			this.#expand,
			expanded,
			'Collapse code block vertically',
			'Expand code block vertically',
			'fold-vertical',
			'unfold-vertical'
		);
		this.#label(
			this.#widen,
			widened,
			'Collapse code block horizontally',
			'Expand code block horizontally',
			'fold-horizontal',
			'unfold-horizontal'
		);
		this.#show_buttons();
	}

	stopEvent(event: Event): boolean {
		const target = event.target;
		return target instanceof globalThis.Node && (this.#header.contains(target) || this.#handle.contains(target));
	}

	ignoreMutation(mutation: ViewMutationRecord): boolean {
		if (mutation.type === 'selection') return false;
		return !this.contentDOM.contains(mutation.target);
	}

	destroy(): void {
		this.#destroyed = true;
		this.#end_drag();
		this.#close_list();
		if (this.#copy_timer !== null) clearTimeout(this.#copy_timer);
		overflow_observer.unobserve(this.#pre);
		layout_observer.unobserve(this.#pre);
	}

	#label(
		element: HTMLButtonElement,
		on: boolean,
		on_label: string,
		off_label: string,
		on_icon: IconName,
		off_icon: IconName
	) {
		const label = on ? on_label : off_label;
		element.title = label;
		element.setAttribute('aria-label', label);
		element.setAttribute('aria-pressed', String(on));
		this.#icons.set(element, on ? on_icon : off_icon);
	}

	#show_buttons(): void {
		const { expanded, widened } = read_flags(this.#value);
		this.#expand.hidden = !(expanded || this.dom.dataset.overflowingY !== undefined);
		this.#widen.hidden = !supports_container_units() || !(widened || this.dom.dataset.overflowingX !== undefined);
		for (const toggle of [this.#expand, this.#widen]) {
			const icon = this.#icons.get(toggle);
			if (!toggle.hidden && icon !== undefined && toggle.firstElementChild?.getAttribute('data-icon') !== icon)
				set_icon(toggle, icon);
		}
	}

	#measure_overflow = () => {
		const pre = this.#pre;
		if (pre.clientHeight === 0) return;
		const y = pre.scrollHeight - pre.clientHeight > 1;
		const x = pre.scrollWidth - pre.clientWidth > 1;
		if (y) this.dom.dataset.overflowingY = '';
		else delete this.dom.dataset.overflowingY;
		if (x) this.dom.dataset.overflowingX = '';
		else delete this.dom.dataset.overflowingX;
		this.#show_buttons();
	};

	// WebKit can leave a block laid out for its old scrollbars; a tiny margin change makes it redo it.
	#nudge_layout = () => {
		const pre = this.#pre;
		const chrome = pre.offsetHeight - pre.clientHeight + (pre.offsetWidth - pre.clientWidth);
		const first = this.#last_chrome === null;
		const changed = !first && chrome !== this.#last_chrome;
		this.#last_chrome = chrome;
		if (changed || (first && pre.scrollWidth - pre.clientWidth > 1)) {
			pre.style.marginBottom = pre.style.marginBottom === '0.01px' ? '0px' : '0.01px';
		}
	};

	#language(): string {
		return typeof this.#node.attrs.language === 'string' ? this.#node.attrs.language : '';
	}

	#render_language(): void {
		const language = this.#language();
		this.#trigger.textContent = language === '' ? 'plain' : language;
		this.contentDOM.className = language === '' ? '' : `language-${language}`;
		this.#mark_selected();
	}

	#mark_selected(): void {
		const language = this.#language();
		for (const option of this.#list.children) {
			const selected = (option as HTMLElement).dataset.lang === language;
			option.classList.toggle('code-block-lang-picker__item--selected', selected);
			option.setAttribute('aria-selected', String(selected));
		}
	}

	// The options are made when the list first opens: a note holds many code blocks, and their
	// lists are rarely opened.
	#fill_list(): void {
		if (this.#list.childElementCount > 0) return;
		for (const language of CODE_LANGUAGES) {
			const option = document.createElement('button');
			option.type = 'button';
			option.className = 'code-block-lang-picker__item';
			option.setAttribute('role', 'option');
			option.dataset.lang = language.value;
			option.textContent = language.label;
			this.#list.append(option);
		}
		this.#mark_selected();
	}

	#toggle_list = () => {
		if (this.#list.hidden) this.#open_list();
		else this.#close_list();
	};

	#open_list(): void {
		this.#fill_list();
		this.#list.hidden = false;
		document.addEventListener('pointerdown', this.#on_outside_press, true);
		this.#list.querySelector('.code-block-lang-picker__item--selected')?.scrollIntoView?.({ block: 'nearest' });
	}

	#close_list(): void {
		this.#list.hidden = true;
		document.removeEventListener('pointerdown', this.#on_outside_press, true);
	}

	#on_outside_press = (event: Event) => {
		if (event.target instanceof globalThis.Node && this.#trigger.parentElement?.contains(event.target)) return;
		this.#close_list();
	};

	#on_choose = (event: Event) => {
		const option = event.target instanceof HTMLElement ? event.target.closest<HTMLElement>('[data-lang]') : null;
		if (option === null) return;
		this.#close_list();
		const pos = this.get_pos();
		if (pos === undefined) return;
		const language = option.dataset.lang ?? '';
		if (language === this.#node.attrs.language) return;
		this.view.dispatch(this.view.state.tr.setNodeMarkup(pos, undefined, { ...this.#node.attrs, language }));
	};

	/** Stores a value for this block; the decoration it gets back shows it. */
	#store(height: CodeBlockHeight): void {
		const pos = this.get_pos();
		const ordinal =
			pos === undefined ? -1 : (code_block_ui_key.getState(this.view.state)?.positions.indexOf(pos) ?? -1);
		if (ordinal < 0) return;
		this.view.dispatch(
			this.view.state.tr.setMeta(code_block_ui_key, { kind: 'set_height', ordinal, height } satisfies CodeBlockUiMeta)
		);
	}

	#toggle(flag: 'expanded' | 'widened'): void {
		const flags = read_flags(this.#value);
		const next = compact_height({ ...flags, [flag]: !flags[flag] });
		if (same_height(next, this.#value)) this.#show(this.#value);
		else this.#store(next);
	}

	#on_copy = () => {
		const text = this.contentDOM.textContent ?? '';
		const finish = (state: 'copied' | 'failed') => {
			if (this.#destroyed) return;
			this.#copy.classList.remove('code-block-copy--copied', 'code-block-copy--failed');
			this.#copy.classList.add(`code-block-copy--${state}`);
			set_icon(this.#copy, state === 'copied' ? 'check' : 'copy-x');
			if (this.#copy_timer !== null) clearTimeout(this.#copy_timer);
			this.#copy_timer = setTimeout(() => {
				this.#copy_timer = null;
				if (this.#destroyed) return;
				this.#copy.classList.remove('code-block-copy--copied', 'code-block-copy--failed');
				set_icon(this.#copy, 'copy');
			}, COPY_RESET_MS);
		};
		const write = navigator.clipboard?.writeText(text) ?? Promise.reject(new Error('no clipboard'));
		write.then(
			() => finish('copied'),
			(error: unknown) => {
				log.warn('Could not copy a code block', { error });
				finish('failed');
			}
		);
	};

	#on_press = (event: PointerEvent) => {
		if (event.button !== 0 || read_flags(this.#value).expanded) return;
		event.preventDefault();
		const zoom = css_zoom(this.dom);
		this.#drag = {
			pointer_id: event.pointerId,
			start_y: event.clientY,
			start_height: this.#pre.getBoundingClientRect().height / zoom,
			zoom,
			last_height: null,
			release: lock_user_select()
		};
		this.#handle.setPointerCapture?.(event.pointerId);
		this.dom.dataset.resizing = '';
	};

	#on_move = (event: PointerEvent) => {
		const drag = this.#drag;
		if (drag === null || event.pointerId !== drag.pointer_id) return;
		const height = drag.start_height + (event.clientY - drag.start_y) / drag.zoom;
		drag.last_height = height;
		const shown = applied_height(height, window_height(this.dom));
		this.#pre.style.height = `${shown}px`;
		this.#pre.style.maxHeight = 'none';
	};

	#on_release = (event: PointerEvent) => {
		const drag = this.#drag;
		if (drag === null || event.pointerId !== drag.pointer_id) return;
		this.#end_drag();
		if (drag.last_height === null) return;
		const flags = read_flags(this.#value);
		this.#store(compact_height({ ...flags, height: Math.round(drag.last_height) }));
	};

	#end_drag(): void {
		const drag = this.#drag;
		if (drag === null) return;
		this.#drag = null;
		drag.release();
		if (this.#handle.hasPointerCapture?.(drag.pointer_id)) this.#handle.releasePointerCapture(drag.pointer_id);
		delete this.dom.dataset.resizing;
	}
}

export interface CodeBlockUiOptions {
	on_heights_change: (heights: CodeBlockHeight[]) => void;
}

/** Per-block view state kept beside the document: dragged heights, expanded, widened. */
export function code_block_ui(options: CodeBlockUiOptions) {
	const plugin = $prose(
		() =>
			new Plugin<CodeBlockUiState>({
				key: code_block_ui_key,
				state: {
					init: (_, state) => initial_state(state.doc),
					apply: (tr, value, _old, state) => next_state(tr, value, state)
				},
				props: {
					decorations: (state) => code_block_ui_key.getState(state)?.decorations
				},
				view: () => ({
					update: (view, previous) => {
						const before = code_block_ui_key.getState(previous)?.values;
						const after = code_block_ui_key.getState(view.state)?.values;
						if (before === after || after === undefined || before === undefined) return;
						if (same_list(before, after, same_height)) return;
						options.on_heights_change([...after]);
					}
				})
			})
	);

	const view = $view(
		codeBlockSchema.node,
		() => (node, editor_view, get_pos, decorations) => new CodeBlockView(node, editor_view, get_pos, decorations)
	);

	return [plugin, view];
}
