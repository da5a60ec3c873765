import { Fragment, type Node } from '@milkdown/prose/model';
import type { Transaction } from '@milkdown/prose/state';
import type { EditorView } from '@milkdown/prose/view';
import { mark_appended } from '../code_block/appended_highlighting';

// Sizes in document positions (about a character each). Each slice doubles the last: every
// slice costs the editor's plugins a pass over the document so far, so a few slices that grow keep
// the load's total near one replacement's while the first ones, over the screen read meanwhile,
// come at once.
const FIRST_SLICE_SIZE = 32_768;
const MAX_SLICE_SIZE = 262_144;

export interface SliceSteps {
	/** The transaction of one slice, made ready to go; `last` for the one that ends the document. */
	prepare(tr: Transaction, last: boolean): Transaction;
	dispatch(tr: Transaction, last: boolean): void;
	/** Resolves when the page may take up the next slice (a frame painted meanwhile). */
	pause(): Promise<void>;
	/** Whether the document is still wanted there (the note neither closed nor reloaded). */
	wanted(): boolean;
}

/**
 * Puts `doc` in place of the view's whole document a run of its top-level blocks at a time, so
 * that the page paints and takes input between two slices instead of standing still while a long
 * note is laid out at once. The first slice replaces what the view held. Resolves true once the
 * whole document is in, false when it stopped being wanted on the way.
 */
export async function replace_in_slices(view: EditorView, doc: Node, steps: SliceSteps): Promise<boolean> {
	const blocks = doc.content;
	let index = 0;
	let budget = FIRST_SLICE_SIZE;
	while (index < blocks.childCount) {
		const first = index === 0;
		if (!first) {
			await steps.pause();
			if (!steps.wanted()) return false;
		}
		const slice: Node[] = [];
		let size = 0;
		while (index < blocks.childCount && (slice.length === 0 || size + blocks.child(index).nodeSize <= budget)) {
			const block = blocks.child(index++);
			slice.push(block);
			size += block.nodeSize;
		}
		const state = view.state;
		const end = state.doc.content.size;
		const tr = first
			? state.tr.replaceWith(0, end, Fragment.fromArray(slice))
			: mark_appended(state.tr.insert(end, Fragment.fromArray(slice)), end);
		const last = index === blocks.childCount;
		steps.dispatch(steps.prepare(tr, last), last);
		budget = Math.min(MAX_SLICE_SIZE, budget * 2);
	}
	return true;
}
