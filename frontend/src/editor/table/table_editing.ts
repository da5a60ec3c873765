import { tableEditing } from '@milkdown/prose/tables';
import { $prose } from '@milkdown/utils';
import { in_table, inline_edits } from '../plugins/inline_edits';
import { is_note_slice } from '../plugins/loaded_content';

/**
 * The table library's editing plugin (cell selections, and the repair of any table a change
 * touched). Its repair walks the blocks that differ from the last document; text typed outside
 * every table cannot touch one, and a slice of a note put in is no edit, so it is not asked to look.
 */
export const table_editing = $prose(() => {
	const plugin = tableEditing({ allowTableNodeSelection: true });
	const append = plugin.spec.appendTransaction;
	if (append === undefined) return plugin;
	plugin.spec.appendTransaction = (transactions, old_state, state) => {
		// A large note's slices go in as its text reads: a table is mended once the user edits it.
		const loading = transactions.some(is_note_slice);
		const edits = loading ? null : inline_edits(transactions);
		const outside_tables = loading || (edits !== null && !edits.some(in_table));
		// Given the same state as before, it repairs nothing and still keeps cell selections whole.
		return append.call(plugin, transactions, outside_tables ? state : old_state, state);
	};
	return plugin;
});
