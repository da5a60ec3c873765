import { tableEditing } from '@milkdown/prose/tables';
import { $prose } from '@milkdown/utils';
import { in_table, inline_edits } from '../plugins/inline_edits';

/**
 * The table library's editing plugin (cell selections, and the repair of any table a change
 * touched). Its repair walks the blocks that differ from the last document; text typed outside
 * every table cannot touch one, so it is not asked to look.
 */
export const table_editing = $prose(() => {
	const plugin = tableEditing({ allowTableNodeSelection: true });
	const append = plugin.spec.appendTransaction;
	if (append === undefined) return plugin;
	plugin.spec.appendTransaction = (transactions, old_state, state) => {
		const edits = inline_edits(transactions);
		const outside_tables = edits !== null && !edits.some(in_table);
		// Given the same state as before, it repairs nothing and still keeps cell selections whole.
		return append.call(plugin, transactions, outside_tables ? state : old_state, state);
	};
	return plugin;
});
