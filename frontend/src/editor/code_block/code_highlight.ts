// Syntax highlighting of code blocks as decorations. A block whose grammar is not loaded yet is
// drawn plain; the grammar is asked for and the blocks are drawn again once it is there, in a
// step that changes neither the document nor its history.
import type { Node } from '@milkdown/prose/model';
import { Plugin, PluginKey, type Transaction } from '@milkdown/prose/state';
import { Decoration, DecorationSet, type EditorView } from '@milkdown/prose/view';
import { $prose } from '@milkdown/utils';
import { grammar_known, grammar_loaded, load_grammars } from './grammars';
import { highlight_runs } from './highlighter';

/** The meta of the step that follows a grammar's arrival: every highlighting draws again. */
export const GRAMMARS_LOADED = 'grammars_loaded';

const CODE_BLOCK = 'code_block';

// Requests whose step has not been dispatched yet.
const under_way = new Set<Promise<void>>();

/** Whether `language` names a grammar that is not loaded yet. */
export function grammar_missing(language: string): boolean {
	return !grammar_loaded(language) && grammar_known(language);
}

/**
 * Loads the grammars of `languages`; once any of them is there and the view still lives, sends
 * the step that has the highlighting drawn again.
 */
export function request_grammars(view: EditorView, languages: readonly string[]): void {
	const request = load_grammars(languages).then(() => {
		under_way.delete(request);
		if (view.isDestroyed || !languages.some(grammar_loaded)) return;
		view.dispatch(view.state.tr.setMeta(GRAMMARS_LOADED, true).setMeta('addToHistory', false));
	});
	under_way.add(request);
}

/** Settles once every grammar asked for so far has come and its blocks are drawn again. */
export async function highlighting_settled(): Promise<void> {
	while (under_way.size > 0) await Promise.all(under_way);
}

/** The decorations of text highlighted from `from` on, the document position of its first character. */
export function run_decorations(text: string, language: string, from: number): Decoration[] {
	const decorations: Decoration[] = [];
	let at = from;
	for (const run of highlight_runs(text, language)) {
		const to = at + run.text.length;
		if (run.classes.length > 0) decorations.push(Decoration.inline(at, to, { class: run.classes.join(' ') }));
		at = to;
	}
	return decorations;
}

function language_of(block: Node): string {
	return typeof block.attrs.language === 'string' ? block.attrs.language : '';
}

interface HighlightState {
	decorations: DecorationSet;
	/** Languages of the blocks just drawn whose grammar is not loaded. */
	missing: readonly string[];
}

function block_decorations(block: Node, pos: number, missing: Set<string>): Decoration[] {
	const language = language_of(block);
	if (grammar_missing(language)) missing.add(language);
	return run_decorations(block.textContent, language, pos + 1);
}

function code_blocks(doc: Node): { node: Node; pos: number }[] {
	const found: { node: Node; pos: number }[] = [];
	doc.descendants((node, pos) => {
		if (node.type.name === CODE_BLOCK) found.push({ node, pos });
		return !node.isTextblock;
	});
	return found;
}

function drawn(doc: Node): HighlightState {
	const missing = new Set<string>();
	const decorations = code_blocks(doc).flatMap(({ node, pos }) => block_decorations(node, pos, missing));
	return { decorations: DecorationSet.create(doc, decorations), missing: [...missing] };
}

// The textblock of `next` holding every difference between the two documents, or null when the
// change is not confined to one (a difference at a block boundary resolves outside a textblock).
function changed_textblock(prev: Node, next: Node): { node: Node; pos: number } | null {
	const from = prev.content.findDiffStart(next.content);
	if (from == null) return null;
	const diff = prev.content.findDiffEnd(next.content);
	if (!diff) return null;
	// Repeated content ("aa" -> "aaa") lets the end scan overrun the start.
	const to = Math.max(diff.b, from);
	const $from = next.resolve(from);
	const $to = next.resolve(to);
	if (!$from.sameParent($to) || !$from.parent.isTextblock) return null;
	return { node: $from.parent, pos: $from.before($from.depth) };
}

/** Whether a change that is not one textblock's may have changed a code block. */
function code_blocks_changed(tr: Transaction, prev: Node, next: Node): boolean {
	const before = code_blocks(prev);
	const after = code_blocks(next);
	if (before.length !== after.length) return true;
	// A language change is an attribute step, which maps no range: each block is compared.
	if (before.some((entry, index) => language_of(entry.node) !== language_of(after[index].node))) return true;
	return tr.steps.some((step) => {
		const { from, to } = step as unknown as { from?: number; to?: number };
		return (
			from !== undefined && to !== undefined && before.some(({ node, pos }) => pos >= from && pos + node.nodeSize <= to)
		);
	});
}

export const code_highlight_key = new PluginKey<HighlightState>('code-highlight');

export const code_highlight = $prose(
	() =>
		new Plugin<HighlightState>({
			key: code_highlight_key,
			state: {
				init: (_, { doc }) => drawn(doc),
				apply: (tr, value, old_state, state) => {
					if (tr.getMeta(GRAMMARS_LOADED) === true) return drawn(tr.doc);
					if (!tr.docChanged) return value;
					const edited = changed_textblock(old_state.doc, state.doc);
					if (edited !== null) {
						const mapped = value.decorations.map(tr.mapping, tr.doc);
						// A change inside one text block that is no code block cannot change a code block.
						if (edited.node.type.name !== CODE_BLOCK) return { decorations: mapped, missing: [] };
						const missing = new Set<string>();
						const { node, pos } = edited;
						// The block's own decorations lie strictly inside it: its neighbours keep theirs.
						const decorations = mapped
							.remove(mapped.find(pos + 1, pos + node.nodeSize - 1))
							.add(tr.doc, block_decorations(node, pos, missing));
						return { decorations, missing: [...missing] };
					}
					const in_code = (at: typeof state) => at.selection.$head.parent.type.name === CODE_BLOCK;
					if (in_code(state) || in_code(old_state) || code_blocks_changed(tr, old_state.doc, state.doc)) {
						return drawn(tr.doc);
					}
					return { decorations: value.decorations.map(tr.mapping, tr.doc), missing: [] };
				}
			},
			view: (view) => {
				const ask = (state: HighlightState | undefined): void => {
					if (state !== undefined && state.missing.length > 0) request_grammars(view, state.missing);
				};
				ask(code_highlight_key.getState(view.state));
				return {
					update: (updated, previous) => {
						const state = code_highlight_key.getState(updated.state);
						if (state !== code_highlight_key.getState(previous)) ask(state);
					}
				};
			},
			props: {
				decorations: (state) => code_highlight_key.getState(state)?.decorations
			}
		})
);
