import { Fragment, type Node } from '@milkdown/prose/model';
import type { Transaction } from '@milkdown/prose/state';
import type { EditorView } from '@milkdown/prose/view';
import { mark_appended } from '../code_block/appended_highlighting';

// Sizes in document positions (about a character each). A slice's work, from its dispatch to the
// end of the frame that lays it out, is kept near SLICE_MS: the next slice is sized by how many
// positions the last one placed in a millisecond, growing at most twofold from one to the next.
// Part of a slice's work grows with what is in already (laying out the blocks before it, with
// lists, tasks and code), so no slice is smaller than an eighth of that: shrinking further would
// only have that work done more often, and a long note takes a few dozen slices however slow.
const FIRST_SLICE_SIZE = 16_384;
const MIN_SLICE_SIZE = 2_048;
const MAX_SLICE_SIZE = 262_144;
const SLICE_MS = 140;
const PLACED_SHARE = 8;
const TAIL_SHARE = 0.25;

/**
 * The size of the next slice after one of `size` positions took `ms` from its dispatch to its
 * painted frame, with `placed` positions in the document so far.
 */
export function next_slice_size(size: number, ms: number, placed: number): number {
	const paced = (size * SLICE_MS) / Math.max(ms, 1);
	const least = Math.max(MIN_SLICE_SIZE, placed / PLACED_SHARE);
	return Math.round(Math.min(MAX_SLICE_SIZE, size * 2, Math.max(least, paced)));
}

export interface SliceSteps {
	/** The transaction of one slice, made ready to go; `last` for the one that ends the document. */
	prepare(tr: Transaction, last: boolean): Transaction;
	dispatch(tr: Transaction, last: boolean): void;
	/** Resolves when the page may take up the next slice (a frame painted meanwhile). */
	pause(): Promise<void>;
	/** Whether the document is still wanted there (the note neither closed nor reloaded). */
	wanted(): boolean;
	/** The time in ms; performance.now() unless given. */
	now?(): number;
	/** The whole document goes in with the first slice. */
	at_once?: boolean;
	/** The document comes in parts, the one given first: `more` while one is to come, `next` gives it. */
	parts?: DocumentParts;
}

/** The parts of a document after its first, each a document whose top-level blocks follow those before. */
export interface DocumentParts {
	more(): boolean;
	next(): Promise<Node>;
}

/**
 * Puts `doc` in place of the view's whole document a run of its top-level blocks at a time, so
 * that the page paints and takes input between two slices instead of standing still while a long
 * note is laid out at once; a document in parts goes in part after part, as each comes. The first
 * slice replaces what the view held. Resolves true once the whole document is in, false when it
 * stopped being wanted on the way; rejects as a part does.
 */
export async function replace_in_slices(view: EditorView, doc: Node, steps: SliceSteps): Promise<boolean> {
	const now = steps.now ?? (() => performance.now());
	const more = () => steps.parts?.more() ?? false;
	let blocks = doc.content;
	let index = 0;
	let budget = steps.at_once === true ? Infinity : FIRST_SLICE_SIZE;
	let first = true;
	for (;;) {
		if (index === blocks.childCount) {
			if (steps.parts === undefined || !more()) return true;
			blocks = (await steps.parts.next()).content;
			index = 0;
			if (!steps.wanted()) return false;
			// Reading the part took a task of its own.
			if (!first) {
				await steps.pause();
				if (!steps.wanted()) return false;
			}
			continue;
		}
		const started = now();
		const slice: Node[] = [];
		let size = 0;
		// A part's last blocks go with the slice before them where they are few: a slice of its own
		// would cost a frame, and its smallness would start the slices' growth over.
		const rest = steps.parts === undefined ? Infinity : remaining_size(blocks, index);
		const fill = rest <= budget * (1 + TAIL_SHARE) ? rest : budget;
		while (index < blocks.childCount && (slice.length === 0 || size + blocks.child(index).nodeSize <= fill)) {
			const block = blocks.child(index++);
			slice.push(block);
			size += block.nodeSize;
		}
		const state = view.state;
		const end = state.doc.content.size;
		const tr = first
			? state.tr.replaceWith(0, end, Fragment.fromArray(slice))
			: mark_appended(state.tr.insert(end, Fragment.fromArray(slice)), end);
		first = false;
		const last = index === blocks.childCount && !more();
		steps.dispatch(steps.prepare(tr, last), last);
		if (last) return true;
		await steps.pause();
		if (!steps.wanted()) return false;
		// A slice cut short by its part's end says nothing of the pace.
		const short = index === blocks.childCount && size < budget;
		if (!short) budget = next_slice_size(Math.max(size, MIN_SLICE_SIZE), now() - started, view.state.doc.content.size);
	}
}

/** The size of the blocks from `index` on. */
function remaining_size(blocks: Fragment, index: number): number {
	let size = 0;
	for (let at = index; at < blocks.childCount; at += 1) size += blocks.child(at).nodeSize;
	return size;
}
