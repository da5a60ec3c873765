import { PluginKey, type Transaction } from '@milkdown/prose/state';
import { GRAMMARS_LOADED } from '../code_block/code_highlight';

/**
 * A transaction that loads a whole new Markdown text carries "parsed-content" under this key, so
 * that plugins reacting to edits leave it alone.
 */
export const html_block_list_spacing_key = new PluginKey('html-block-list-spacing');

const LOADED = 'parsed-content';
const slice_key = new PluginKey('note-slice');

export function mark_loaded_content(tr: Transaction): Transaction {
	return tr.setMeta(html_block_list_spacing_key, LOADED);
}

/** Also the step that draws the highlighting again once a grammar has come: it edits nothing. */
export function is_loaded_content(tr: Transaction): boolean {
	return tr.getMeta(html_block_list_spacing_key) === LOADED || tr.getMeta(GRAMMARS_LOADED) === true;
}

const SLICE = 'note-slice';

/**
 * A slice of a note put in after its first screen. The note's text is what it counts as saved,
 * read before the slice went in: a plugin mending the slice would make a change nobody typed.
 */
export function mark_note_slice(tr: Transaction): Transaction {
	return mark_loaded_content(tr).setMeta(slice_key, SLICE);
}

export function is_note_slice(tr: Transaction): boolean {
	return tr.getMeta(slice_key) === SLICE;
}
