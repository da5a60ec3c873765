// Code blocks are highlighted by the Prism plugin with the grammars registered so far. A block
// whose grammar is not loaded yet is drawn plain; the grammar is asked for here, and once it is
// there the blocks are drawn again in a step that changes neither the text nor the history.
import type { Node } from '@milkdown/prose/model';
import { Plugin, PluginKey, type EditorState, type Transaction } from '@milkdown/prose/state';
import { AddMarkStep } from '@milkdown/prose/transform';
import { Decoration, type EditorView } from '@milkdown/prose/view';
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

function language_of(block: Node): string {
	return typeof block.attrs.language === 'string' ? block.attrs.language : '';
}

/**
 * The step that has every highlighting drawn again. The Prism plugin draws all blocks again when
 * a step spans a code block; a mark step over the first one does, and as a code block takes no
 * marks, its text stays as it is and no position moves (the history keeps what it can undo). The
 * history leaves the step out, and the plugins that watch for edits pass it over (its meta counts
 * as loaded content).
 */
function redraw(state: EditorState): Transaction {
	const tr = state.tr.setMeta(GRAMMARS_LOADED, true).setMeta('addToHistory', false);
	const mark = state.schema.marks.strong;
	let first: { node: Node; pos: number } | null = null;
	state.doc.descendants((node, pos) => {
		if (first !== null) return false;
		if (node.type.name === CODE_BLOCK) first = { node, pos };
		return !node.isTextblock;
	});
	if (first === null || mark === undefined) return tr;
	const { node, pos } = first as { node: Node; pos: number };
	return tr.step(new AddMarkStep(pos, pos + node.nodeSize, mark.create()));
}

/**
 * Loads the grammars of `languages`; once any of them is there and the view still lives, sends
 * the step that has the highlighting drawn again.
 */
export function request_grammars(view: EditorView, languages: readonly string[]): void {
	const request = load_grammars(languages).then(() => {
		under_way.delete(request);
		if (view.isDestroyed || !languages.some(grammar_loaded)) return;
		view.dispatch(redraw(view.state));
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

/** The languages without their grammar among the code blocks between `from` and `to`. */
function missing_between(doc: Node, from: number, to: number): string[] {
	const missing = new Set<string>();
	doc.nodesBetween(from, to, (node) => {
		if (node.type.name === CODE_BLOCK && grammar_missing(language_of(node))) missing.add(language_of(node));
		return !node.isTextblock;
	});
	return [...missing];
}

/** The part of `next` that differs from `prev`, or null when they are the same. */
function changed_range(prev: Node, next: Node): { from: number; to: number } | null {
	const from = prev.content.findDiffStart(next.content);
	if (from == null) return null;
	const end = prev.content.findDiffEnd(next.content);
	return { from, to: Math.max(from, end?.b ?? next.content.size) };
}

const grammar_requests_key = new PluginKey<readonly string[]>('code-grammar-requests');

/** Asks for the grammars of the code blocks that appear, whose languages the note did not name at opening. */
export const grammar_requests = $prose(
	() =>
		new Plugin<readonly string[]>({
			key: grammar_requests_key,
			state: {
				init: (_, { doc }) => missing_between(doc, 0, doc.content.size),
				apply: (tr, value, old_state, state) => {
					if (!tr.docChanged) return value.length === 0 ? value : [];
					// A language set on a block is an attribute step, which the content's diff still finds.
					const range = changed_range(old_state.doc, state.doc);
					return range === null ? [] : missing_between(state.doc, range.from, range.to);
				}
			},
			view: (view) => {
				const ask = (missing: readonly string[] | undefined): void => {
					if (missing !== undefined && missing.length > 0) request_grammars(view, missing);
				};
				ask(grammar_requests_key.getState(view.state));
				return {
					update: (updated, previous) => {
						const missing = grammar_requests_key.getState(updated.state);
						if (missing !== grammar_requests_key.getState(previous)) ask(missing);
					}
				};
			}
		})
);
