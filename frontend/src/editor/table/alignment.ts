import type { Node } from '@milkdown/prose/model';
import { Plugin, PluginKey, type Transaction } from '@milkdown/prose/state';
import { $prose } from '@milkdown/utils';
import { in_table, inline_edits } from '../plugins/inline_edits';

/** The span that differs between two documents, in the new one's positions, or null. */
function changed_range(previous: Node, next: Node): { from: number; to: number } | null {
	const from = previous.content.findDiffStart(next.content);
	if (from === null) return null;
	const end = previous.content.findDiffEnd(next.content);
	if (end === null) return null;
	// Repeated content ("aa" to "aaa") lets the end scan overrun the start.
	return { from, to: Math.max(end.b, from) };
}

/**
 * Body cells follow their column's alignment in the header. Each changed table is walked once by
 * offsets, so a paste of thousands of rows costs one pass and not a position lookup per cell; text
 * typed outside tables costs no pass over the note.
 */
export const keep_table_alignment = $prose(
	() =>
		new Plugin({
			key: new PluginKey('keep-table-alignment'),
			appendTransaction: (transactions, old_state, state) => {
				if (old_state.doc === state.doc) return null;
				// Text typed outside every table leaves every cell's alignment as it was.
				const edits = inline_edits(transactions);
				if (edits !== null && !edits.some(in_table)) return null;
				const range = changed_range(old_state.doc, state.doc);
				if (range === null) return null;
				let tr: Transaction | null = null;
				state.doc.nodesBetween(range.from, range.to, (table, table_pos) => {
					if (table.type.name !== 'table') return true;
					const header = table.firstChild;
					if (header === null) return false;
					table.forEach((row, row_offset) => {
						row.forEach((cell, cell_offset, index) => {
							if (cell.type.name !== 'table_cell') return;
							const alignment: unknown = header.maybeChild(index)?.attrs.alignment;
							if (alignment === undefined || alignment === cell.attrs.alignment) return;
							tr ??= state.tr;
							tr.setNodeMarkup(table_pos + 1 + row_offset + 1 + cell_offset, undefined, { ...cell.attrs, alignment });
						});
					});
					// Tables do not nest.
					return false;
				});
				return tr;
			}
		})
);
