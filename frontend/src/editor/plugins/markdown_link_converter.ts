import { isHistoryTransaction } from '@milkdown/prose/history';
import { Plugin, PluginKey, TextSelection, type EditorState, type Transaction } from '@milkdown/prose/state';
import { $prose } from '@milkdown/utils';
import { is_loaded_content } from './loaded_content';
import { wiki_link_key } from './wiki_link';
import { overlaps_marked, position_of, read_text_block } from './text_block_reading';
import { ZERO_WIDTH_SPACE } from './wiki_link_syntax';

export const markdown_link_converter_key = new PluginKey('markdown-link-converter');

const WINDOW_BEFORE = 256;
const WINDOW_AFTER = 64;
// A target with blanks must name a note; any other target is one run without blanks.
const LINK_SYNTAX = /\[([^\]]+)\]\(([^)\n\r]+?\.md|[^)\s]+)\)/i;

/** The transaction turning typed `[text](target)` around the cursor into a link, or null. */
export function convert_typed_link(state: EditorState): Transaction | null {
	const { $from } = state.selection;
	const block = $from.parent;
	if (!block.isTextblock || block.type.spec.code) return null;
	const reading = read_text_block(block, $from.start());
	// A line break counts as another inline node here: the block stays as typed.
	if (reading.has_other_inline || reading.text === '' || reading.text.includes('\n')) return null;
	const offset = $from.parentOffset;
	const window_start = Math.max(0, offset - WINDOW_BEFORE);
	const window = reading.text.slice(window_start, Math.min(reading.text.length, offset + WINDOW_AFTER));
	const found = LINK_SYNTAX.exec(window);
	if (found === null) return null;
	const [whole, text, raw_target] = found;
	const href = raw_target.trim();
	const start = window_start + found.index;
	const end = start + whole.length;
	if (text === '' || href === '' || reading.text[start - 1] === '!') return null;
	if (overlaps_marked(reading, start, end, (child) => child.has_link)) return null;
	const from = position_of(reading, start);
	const link = state.schema.marks.link;
	if (from === null || link === undefined) return null;
	const to = from + whole.length;
	const tr = state.tr.replaceWith(from, to, [
		state.schema.text(text, [link.create({ href })]),
		state.schema.text(ZERO_WIDTH_SPACE)
	]);
	const after = from + text.length + ZERO_WIDTH_SPACE.length;
	return tr.setSelection(TextSelection.create(tr.doc, after)).setStoredMarks([]);
}

/** Markdown link syntax typed into a paragraph becomes a link at once. */
export const markdown_link_converter = $prose(
	() =>
		new Plugin({
			key: markdown_link_converter_key,
			appendTransaction: (transactions, _old_state, state) => {
				if (!transactions.some((tr) => tr.docChanged)) return null;
				// Undo brings back what it restores, and a loaded note is read as it stands.
				const untyped = (tr: Transaction) =>
					isHistoryTransaction(tr) || is_loaded_content(tr) || tr.getMeta(wiki_link_key) !== undefined;
				if (transactions.some(untyped)) return null;
				return convert_typed_link(state);
			}
		})
);
