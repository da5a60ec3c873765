import type { Node } from '@milkdown/prose/model';
import { Plugin, PluginKey, Selection, TextSelection, type Command, type EditorState } from '@milkdown/prose/state';
import { DecorationSet, type EditorView, type NodeView, type ViewMutationRecord } from '@milkdown/prose/view';
import { $node, $prose, $remark, $useKeymap, $view } from '@milkdown/utils';
import remarkFrontmatter from 'remark-frontmatter';
import { GRAMMARS_LOADED, grammar_missing, request_grammars, run_decorations } from '../code_block/code_highlight';
import { FRONT_MATTER_FENCES } from './syntax';

export type FrontmatterFormat = 'yaml' | 'toml';

export function frontmatter_format(value: unknown): FrontmatterFormat {
	return value === 'toml' ? 'toml' : 'yaml';
}

export const remark_frontmatter = $remark('remark-frontmatter', () => remarkFrontmatter, FRONT_MATTER_FENCES);

export const frontmatter_node = $node('frontmatter', () => ({
	content: 'text*',
	marks: '',
	code: true,
	defining: true,
	isolating: true,
	attrs: { format: { default: 'yaml' } },
	parseDOM: [
		{
			tag: 'div[data-type="frontmatter"]',
			preserveWhitespace: 'full',
			contentElement: 'code',
			getAttrs: (dom) => ({ format: frontmatter_format((dom as HTMLElement).dataset.format) })
		}
	],
	toDOM: (node) => [
		'div',
		{ 'data-type': 'frontmatter', 'data-format': frontmatter_format(node.attrs.format) },
		['pre', ['code', 0]]
	],
	parseMarkdown: {
		match: ({ type }) => type === 'yaml' || type === 'toml',
		runner: (state, node, type) => {
			state.openNode(type, { format: node.type });
			const value = typeof node.value === 'string' ? node.value : '';
			if (value !== '') state.addText(value);
			state.closeNode();
		}
	},
	toMarkdown: {
		match: (node) => node.type.name === 'frontmatter',
		runner: (state, node) => {
			state.addNode(frontmatter_format(node.attrs.format), undefined, node.textContent);
		}
	}
}));

class FrontmatterView implements NodeView {
	readonly dom: HTMLDivElement;
	readonly contentDOM: HTMLElement;
	#format: FrontmatterFormat;

	constructor(node: Node) {
		this.#format = frontmatter_format(node.attrs.format);
		this.dom = document.createElement('div');
		this.dom.className = 'frontmatter-block';
		const header = document.createElement('div');
		header.className = 'frontmatter-block__header';
		header.contentEditable = 'false';
		const label = document.createElement('span');
		label.className = 'frontmatter-block__label';
		label.textContent = 'Front matter';
		const format = document.createElement('span');
		format.className = 'frontmatter-block__format';
		format.textContent = this.#format.toUpperCase();
		header.append(label, format);
		const body = document.createElement('pre');
		body.className = 'frontmatter-block__body';
		this.contentDOM = document.createElement('code');
		body.append(this.contentDOM);
		this.dom.append(header, body);
	}

	update(node: Node): boolean {
		// Another format is another header: the view is built again.
		return node.type.name === 'frontmatter' && frontmatter_format(node.attrs.format) === this.#format;
	}

	ignoreMutation(mutation: ViewMutationRecord): boolean {
		if (mutation.type === 'selection') return false;
		return !this.contentDOM.contains(mutation.target);
	}
}

export const frontmatter_view = $view(frontmatter_node, () => (node) => new FrontmatterView(node));

export const frontmatter_highlight_key = new PluginKey<DecorationSet>('frontmatter-highlight');

function frontmatter_decorations(doc: Node): DecorationSet {
	const first = doc.firstChild;
	if (first === null || first.type.name !== 'frontmatter') return DecorationSet.empty;
	return DecorationSet.create(doc, run_decorations(first.textContent, frontmatter_format(first.attrs.format), 1));
}

/** The front matter's format when its grammar is not loaded yet. */
function missing_format(doc: Node): string | null {
	const first = doc.firstChild;
	if (first === null || first.type.name !== 'frontmatter') return null;
	const format = frontmatter_format(first.attrs.format);
	return grammar_missing(format) ? format : null;
}

export const frontmatter_highlight = $prose(
	() =>
		new Plugin<DecorationSet>({
			key: frontmatter_highlight_key,
			state: {
				init: (_, state) => frontmatter_decorations(state.doc),
				// Only a change of the first block can change the front matter.
				apply: (tr, value, old_state, state) =>
					state.doc.firstChild === old_state.doc.firstChild && tr.getMeta(GRAMMARS_LOADED) !== true
						? value.map(tr.mapping, tr.doc)
						: frontmatter_decorations(state.doc)
			},
			view: (view) => {
				const ask = (doc: Node): void => {
					const format = missing_format(doc);
					if (format !== null) request_grammars(view, [format]);
				};
				ask(view.state.doc);
				return {
					update: (updated, previous) => {
						if (updated.state.doc.firstChild !== previous.doc.firstChild) ask(updated.state.doc);
					}
				};
			},
			props: {
				decorations: (state) => frontmatter_highlight_key.getState(state)
			}
		})
);

function input_rule_pending(state: EditorState): boolean {
	return state.plugins.some(
		(plugin) => (plugin.spec as { isInputRules?: boolean }).isInputRules && plugin.getState(state) != null
	);
}

/** Backspace at the start of the block after the front matter moves into it instead of merging. */
export const stop_at_isolating_textblock: Command = (state, dispatch, view?: EditorView) => {
	const { selection } = state;
	if (!(selection instanceof TextSelection) || !selection.empty) return false;
	const $cursor = selection.$from;
	const block = $cursor.parent;
	if (!block.isTextblock || block.content.size === 0 || block.type.spec.isolating || $cursor.parentOffset !== 0)
		return false;
	let before: number | null = null;
	for (let depth = $cursor.depth; depth > 0; depth -= 1) {
		const node = $cursor.node(depth);
		if (depth < $cursor.depth && node.type.spec.isolating) return false;
		if ($cursor.index(depth - 1) > 0) {
			before = $cursor.before(depth);
			break;
		}
	}
	if (before === null) return false;
	const previous = state.doc.resolve(before).nodeBefore;
	if (previous === null || !previous.isTextblock || !previous.type.spec.isolating || input_rule_pending(state))
		return false;
	if (dispatch) {
		const end = before - 1;
		dispatch(state.tr.setSelection(Selection.near(state.doc.resolve(end), -1)).scrollIntoView());
	}
	void view;
	return true;
};

// Ahead of the block keymaps: a heading's own Backspace would turn it into a paragraph there.
export const frontmatter_keymap = $useKeymap('frontmatter', {
	StopAtIsolatingTextblock: { shortcuts: 'Backspace', priority: 100, command: () => stop_at_isolating_textblock }
});

/** The five pieces, installed together ahead of the image and HTML-block pieces. */
export const frontmatter = [
	remark_frontmatter,
	frontmatter_node,
	frontmatter_view,
	frontmatter_highlight,
	frontmatter_keymap
].flat();
