import type { MilkdownPlugin } from '@milkdown/ctx';
import {
	addColAfterCommand,
	addColBeforeCommand,
	addRowAfterCommand,
	addRowBeforeCommand,
	deleteSelectedCellsCommand,
	exitTable,
	gfm,
	goToNextTableCellCommand,
	goToPrevTableCellCommand,
	insertTableCommand,
	insertTableInputRule,
	keepTableAlignPlugin,
	moveColCommand,
	moveRowCommand,
	selectColCommand,
	selectRowCommand,
	selectTableCommand,
	setAlignCommand,
	tableCellSchema,
	tableEditingPlugin,
	tableHeaderRowSchema,
	tableHeaderSchema,
	tableKeymap,
	tablePasteRule,
	tableRowSchema,
	tableSchema
} from '@milkdown/preset-gfm';

// The GFM preset's table node and commands: the table view installs them with its own pieces, and
// the rest of the preset goes without them.
export const GFM_TABLE_PIECES = new Set<MilkdownPlugin>(
	[
		tableSchema,
		tableHeaderRowSchema,
		tableRowSchema,
		tableHeaderSchema,
		tableCellSchema,
		insertTableInputRule,
		tablePasteRule,
		tableKeymap,
		goToNextTableCellCommand,
		goToPrevTableCellCommand,
		exitTable,
		insertTableCommand,
		moveRowCommand,
		moveColCommand,
		selectRowCommand,
		selectColCommand,
		selectTableCommand,
		deleteSelectedCellsCommand,
		addRowBeforeCommand,
		addRowAfterCommand,
		addColBeforeCommand,
		addColAfterCommand,
		setAlignCommand,
		keepTableAlignPlugin,
		tableEditingPlugin
	].flat()
);

/** The GFM preset's own table node and its commands. */
export const gfm_tables: MilkdownPlugin[] = gfm.filter((plugin) => GFM_TABLE_PIECES.has(plugin));
