import type { MilkdownPlugin } from '@milkdown/ctx';
import {
	commonmark,
	docSchema,
	remarkPreserveEmptyLinePlugin,
	syncHeadingIdPlugin,
	syncListOrderPlugin
} from '@milkdown/preset-commonmark';
import { gfm } from '@milkdown/preset-gfm';
import { remark_empty_line } from '../plugins/empty_line';
import { keep_list_order } from '../plugins/list_order';
import { GFM_TABLE_PIECES } from '../table/gfm_tables';
import { commonmark_fixes } from './commonmark_fixes';
import { PRESET_INLINE_LINKS } from './reference_links';
// Parsing a long note stays linear.
import './tail_edit_map';

// The document node is our own (it may open with front matter); headings get no generated ids; an empty line is
// read back only where the editor itself wrote one (a user's own "<br>" inside text stays); links
// remember the reference they were written as.
const COMMONMARK_LEFT_OUT = new Set<MilkdownPlugin>(
	[docSchema, syncHeadingIdPlugin, remarkPreserveEmptyLinePlugin.plugin, PRESET_INLINE_LINKS].flat()
);

// The preset's list numbering walks the whole document on every transaction; ours looks only
// around what changed, in the same place.
const LIST_ORDER = new Set<MilkdownPlugin>([syncListOrderPlugin].flat());

export const commonmark_preset: MilkdownPlugin[] = [
	...commonmark
		.filter((plugin) => !COMMONMARK_LEFT_OUT.has(plugin))
		.map((plugin) => (LIST_ORDER.has(plugin) ? keep_list_order : plugin)),
	...commonmark_fixes,
	remark_empty_line
].flat();

export const gfm_without_tables: MilkdownPlugin[] = gfm.filter((plugin) => !GFM_TABLE_PIECES.has(plugin));
