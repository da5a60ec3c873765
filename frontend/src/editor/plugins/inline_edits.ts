import type { ResolvedPos } from '@milkdown/prose/model';
import type { Transaction } from '@milkdown/prose/state';
import { ReplaceStep } from '@milkdown/prose/transform';

/**
 * Where the transactions changed the document when every change stayed inside the inline content
 * of one textblock (text typed, deleted or replaced there): the start of each change, resolved in
 * the document it was made to. Null when any step did more (a block added, removed, split, joined
 * or given other attributes, marks set over a range). Typing is the common case; the plugins that
 * look after blocks let it pass without walking a long note.
 */
export function inline_edits(transactions: readonly Transaction[]): ResolvedPos[] | null {
	const edits: ResolvedPos[] = [];
	for (const tr of transactions) {
		for (let i = 0; i < tr.steps.length; i += 1) {
			const step = tr.steps[i];
			if (!(step instanceof ReplaceStep)) return null;
			const { from, to, slice } = step;
			if (slice.openStart !== 0 || slice.openEnd !== 0) return null;
			for (let child = 0; child < slice.content.childCount; child += 1) {
				if (!slice.content.child(child).isInline) return null;
			}
			const $from = tr.docs[i].resolve(from);
			if (!$from.parent.inlineContent || to > $from.end()) return null;
			edits.push($from);
		}
	}
	return edits;
}

/** Whether a position lies inside a table. */
export function in_table($pos: ResolvedPos): boolean {
	for (let depth = $pos.depth; depth > 0; depth -= 1) {
		if ($pos.node(depth).type.spec.tableRole === 'table') return true;
	}
	return false;
}
