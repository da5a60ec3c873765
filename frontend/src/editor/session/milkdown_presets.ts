import type { MilkdownPlugin } from '@milkdown/ctx';
import {
	commands as commonmark_commands,
	commonmark,
	docSchema,
	inputRules as commonmark_input_rules,
	keymap as commonmark_keymap,
	markInputRules as commonmark_mark_input_rules,
	remarkPreserveEmptyLinePlugin,
	syncHeadingIdPlugin,
	syncListOrderPlugin
} from '@milkdown/preset-commonmark';
import {
	commands as gfm_commands,
	gfm,
	inputRules as gfm_input_rules,
	keymap as gfm_keymap,
	markInputRules as gfm_mark_input_rules,
	pasteRules as gfm_paste_rules
} from '@milkdown/preset-gfm';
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

// What serves typing alone: the presets' key bindings, input and paste rules and the commands they
// run. A session only to be read goes without them; none of them draws anything.
const TYPING_PIECES = new Set<MilkdownPlugin>(
	[
		commonmark_input_rules,
		commonmark_mark_input_rules,
		commonmark_commands,
		commonmark_keymap,
		gfm_input_rules,
		gfm_mark_input_rules,
		gfm_paste_rules,
		gfm_commands,
		gfm_keymap
	].flat()
);

/** The presets' plugins that a session only read takes. */
export const without_typing = (plugins: MilkdownPlugin[]): MilkdownPlugin[] =>
	plugins.filter((plugin) => !TYPING_PIECES.has(plugin));
