import type { Mark } from '@milkdown/prose/model';
import { Plugin, PluginKey, type EditorState, type Transaction } from '@milkdown/prose/state';
import { $prose } from '@milkdown/utils';

export type MarkBoundaryMeta = { action: 'arm' | 'clear' | 'sync' };

export const mark_boundary_escape_key = new PluginKey<{ active: boolean }>('mark-boundary-escape');

/** Marks that Escape leaves behind at their edge. */
const CONCERNED = ['link', 'inlineCode', 'code_inline', 'strike_through'];

function same_mark(a: Mark, b: Mark): boolean {
	return a.type.name === b.type.name && JSON.stringify(a.attrs) === JSON.stringify(b.attrs);
}

function same_marks(a: readonly Mark[] | null, b: readonly Mark[]): boolean {
	return a !== null && a.length === b.length && a.every((mark, i) => same_mark(mark, b[i]));
}

/** At a boundary of a concerned mark: the marks the next typed text should carry; else null. */
export function boundary_marks(state: EditorState): Mark[] | null {
	const { selection } = state;
	if (!selection.empty) return null;
	const $head = selection.$head;
	const before = $head.nodeBefore?.isText ? $head.nodeBefore.marks : [];
	const after = $head.nodeAfter?.isText ? $head.nodeAfter.marks : [];
	const remove: Mark[] = [];
	for (const name of CONCERNED) {
		const b = before.find((mark) => mark.type.name === name);
		const a = after.find((mark) => mark.type.name === name);
		if (b !== undefined && (a === undefined || !same_mark(a, b))) remove.push(b);
		if (a !== undefined && (b === undefined || !same_mark(a, b))) remove.push(a);
	}
	if (remove.length === 0) return null;
	const wanted: Mark[] = [];
	for (const mark of [...before, ...after]) {
		if (remove.some((gone) => same_mark(gone, mark)) || wanted.some((kept) => same_mark(kept, mark))) continue;
		wanted.push(mark);
	}
	return wanted;
}

function with_meta(tr: Transaction, action: MarkBoundaryMeta['action']): Transaction {
	return tr.setMeta(mark_boundary_escape_key, { action } satisfies MarkBoundaryMeta);
}

/** Escape at the edge of a link, inline code or strike-through: the next typed text is outside it. */
export const mark_boundary_escape_plugin = $prose(
	() =>
		new Plugin<{ active: boolean }>({
			key: mark_boundary_escape_key,
			state: {
				init: () => ({ active: false }),
				apply: (tr, value) => {
					const meta = tr.getMeta(mark_boundary_escape_key) as MarkBoundaryMeta | undefined;
					if (meta?.action === 'arm') return { active: true };
					if (meta?.action === 'clear') return { active: false };
					return value;
				}
			},
			props: {
				handleKeyDown: (view, event) => {
					if (event.key !== 'Escape') return false;
					const wanted = boundary_marks(view.state);
					if (wanted === null) return false;
					view.dispatch(with_meta(view.state.tr, 'arm').setStoredMarks(wanted));
					return true;
				}
			},
			appendTransaction: (transactions, _old, state) => {
				if (!mark_boundary_escape_key.getState(state)?.active) return null;
				const foreign = transactions.filter((tr) => tr.getMeta(mark_boundary_escape_key) === undefined);
				if (foreign.length === 0) return null;
				const disarm = () => with_meta(state.tr, 'clear').setStoredMarks(null);
				if (!state.selection.empty) return disarm();
				if (foreign.some((tr) => (tr.selectionSet && !tr.docChanged) || tr.storedMarksSet)) return disarm();
				const wanted = boundary_marks(state);
				if (wanted === null) return disarm();
				if (same_marks(state.storedMarks, wanted)) return null;
				return with_meta(state.tr, 'sync').setStoredMarks(wanted);
			}
		})
);
