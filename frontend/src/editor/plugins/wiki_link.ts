import type { Node, Schema } from '@milkdown/prose/model';
import { Plugin, PluginKey, TextSelection, type EditorState, type Transaction } from '@milkdown/prose/state';
import { $prose } from '@milkdown/utils';
import { mark_clean_meta, type SavedText } from './dirty_state';
import { is_loaded_content } from './loaded_content';
import { overlaps_marked, position_of, read_text_block, type TextBlockReading } from './text_block_reading';
import { WIKI_LINK_PATTERN, ZERO_WIDTH_SPACE, wiki_link_result } from './wiki_link_syntax';

export const wiki_link_key = new PluginKey('wiki-link-plugin');

export interface WikiLinkMeta {
	action: 'full_scan';
	/** What the scanned document is saved as: the text it was read from. */
	text: SavedText;
}

const TYPING_BEFORE = 1024;
const TYPING_AFTER = 256;
// Undo and redo bring back what they restore; converting it again would undo the undo.
const HISTORY_META = 'history$';

export function full_scan_meta(tr: Transaction, text: SavedText): Transaction {
	return tr.setMeta(wiki_link_key, { action: 'full_scan', text } satisfies WikiLinkMeta);
}

interface Match {
	from: number;
	to: number;
	text: string;
	href: string;
}

function convertible(block: Node, reading: TextBlockReading): boolean {
	return !block.type.spec.code && !reading.has_other_inline && reading.text !== '';
}

function match_at(reading: TextBlockReading, start: number, found: RegExpExecArray): Match | null {
	const result = wiki_link_result(found[1], found[2]);
	if (result === null) return null;
	const end = start + found[0].length;
	if (overlaps_marked(reading, start, end, (child) => child.has_link || child.has_code)) return null;
	const from = position_of(reading, start);
	if (from === null) return null;
	return { from, to: from + found[0].length, ...result };
}

/**
 * The wiki links of a text taken from a block at `offset`, in order. Brackets that make no link
 * (a blank target, inline code, an existing link) are looked past: the search goes on from the
 * character after their "[[", so a link that starts inside them is still found.
 */
function* wiki_links(reading: TextBlockReading, text: string, offset: number): Generator<Match> {
	const pattern = new RegExp(WIKI_LINK_PATTERN.source, 'g');
	for (let found = pattern.exec(text); found !== null; found = pattern.exec(text)) {
		const match = match_at(reading, offset + found.index, found);
		if (match === null) pattern.lastIndex = found.index + 1;
		else yield match;
	}
}

function link_nodes(schema: Schema, match: Match): Node[] | null {
	const link = schema.marks.link;
	if (link === undefined) return null;
	return [schema.text(match.text, [link.create({ href: match.href })]), schema.text(ZERO_WIDTH_SPACE)];
}

/** Converts every wiki link of the document, from the last block to the first. */
function full_scan(state: EditorState, text: SavedText): Transaction | null {
	const blocks: { node: Node; start: number }[] = [];
	state.doc.descendants((node, pos) => {
		if (!node.isTextblock) return true;
		if (!node.type.spec.code) blocks.push({ node, start: pos + 1 });
		return false;
	});
	const tr = state.tr;
	let changed = false;
	for (const { node, start } of blocks.reverse()) {
		const reading = read_text_block(node, start);
		if (!convertible(node, reading)) continue;
		for (const match of [...wiki_links(reading, reading.text, 0)].reverse()) {
			const nodes = link_nodes(state.schema, match);
			if (nodes === null) return null;
			tr.replaceWith(match.from, match.to, nodes);
			changed = true;
		}
	}
	if (!changed) return null;
	// Opening a note with wiki links neither changes it nor adds an undo step.
	return mark_clean_meta(tr, text).setMeta('addToHistory', false);
}

/** Converts the first wiki link in a window around the selection's start. */
function convert_typed(state: EditorState): Transaction | null {
	const { $from } = state.selection;
	const block = $from.parent;
	if (!block.isTextblock) return null;
	const reading = read_text_block(block, $from.start());
	if (!convertible(block, reading)) return null;
	const offset = $from.parentOffset;
	const window_start = Math.max(0, offset - TYPING_BEFORE);
	const window_text = reading.text.slice(window_start, Math.min(reading.text.length, offset + TYPING_AFTER));
	const match = wiki_links(reading, window_text, window_start).next().value;
	if (match === undefined) return null;
	const nodes = link_nodes(state.schema, match);
	if (nodes === null) return null;
	const tr = state.tr.replaceWith(match.from, match.to, nodes);
	tr.setSelection(TextSelection.create(tr.doc, match.from + match.text.length + ZERO_WIDTH_SPACE.length));
	return tr.setStoredMarks(null);
}

/** Wiki links become ordinary links to the note's file: all at once on load, one at a time as typed. */
export const wiki_link_plugin = $prose(
	() =>
		new Plugin({
			key: wiki_link_key,
			appendTransaction: (transactions, _old, state) => {
				const scan = transactions
					.map((tr) => tr.getMeta(wiki_link_key) as WikiLinkMeta | undefined)
					.findLast((meta) => meta?.action === 'full_scan');
				if (scan !== undefined) return full_scan(state, scan.text);
				const edited = transactions.some((tr) => tr.docChanged);
				if (!edited || transactions.some((tr) => is_loaded_content(tr) || tr.getMeta(HISTORY_META) !== undefined)) {
					return null;
				}
				return convert_typed(state);
			}
		})
);
