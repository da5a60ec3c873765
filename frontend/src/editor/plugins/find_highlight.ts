import type { Node } from '@milkdown/prose/model';
import { Plugin, PluginKey } from '@milkdown/prose/state';
import { Decoration, DecorationSet } from '@milkdown/prose/view';
import { $prose } from '@milkdown/utils';

export interface FindRange {
	from: number;
	to: number;
}

export interface FindState {
	query: string;
	selected_index: number;
	match_positions: FindRange[];
	decorations: DecorationSet;
}

export interface FindMeta {
	query: string;
	selected_index: number;
}

export const find_highlight_key = new PluginKey<FindState>('find-highlight');

const EMPTY: FindState = { query: '', selected_index: 0, match_positions: [], decorations: DecorationSet.empty };

function escape_pattern(query: string): string {
	return query.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
}

/** Every literal, case-insensitive occurrence inside one text node; none across formatting changes. */
export function find_matches(doc: Node, query: string): FindRange[] {
	const pattern = new RegExp(escape_pattern(query), 'gi');
	const found: FindRange[] = [];
	doc.descendants((node, pos) => {
		if (!node.isText) return true;
		const text = node.text ?? '';
		pattern.lastIndex = 0;
		for (let match = pattern.exec(text); match !== null; match = pattern.exec(text)) {
			found.push({ from: pos + match.index, to: pos + match.index + match[0].length });
			if (match[0].length === 0) pattern.lastIndex += 1;
		}
		return false;
	});
	return found;
}

/**
 * How many matches on each side of the selected one are drawn. A large note can hold tens of
 * thousands of occurrences of a short query; drawing them all would re-render its whole text on
 * every keystroke, while the ones around the current match are those on screen.
 */
export const FIND_DRAWN_AROUND = 500;

function draw(doc: Node, query: string, selected_index: number): FindState {
	const match_positions = find_matches(doc, query);
	const centre = Math.min(Math.max(selected_index, 0), Math.max(match_positions.length - 1, 0));
	const first = Math.max(centre - FIND_DRAWN_AROUND, 0);
	const drawn = match_positions.slice(first, centre + FIND_DRAWN_AROUND + 1);
	const decorations = DecorationSet.create(
		doc,
		drawn.map(({ from, to }, offset) =>
			Decoration.inline(from, to, {
				class: first + offset === selected_index ? 'find-match find-match--selected' : 'find-match'
			})
		)
	);
	return { query, selected_index, match_positions, decorations };
}

function is_find_meta(value: unknown): value is FindMeta {
	if (typeof value !== 'object' || value === null) return false;
	const meta = value as Partial<FindMeta>;
	return typeof meta.query === 'string' && typeof meta.selected_index === 'number';
}

export const find_highlight_plugin = $prose(
	() =>
		new Plugin<FindState>({
			key: find_highlight_key,
			state: {
				init: () => EMPTY,
				apply: (tr, value, _old, state) => {
					const meta: unknown = tr.getMeta(find_highlight_key);
					if (is_find_meta(meta)) {
						return meta.query === '' ? EMPTY : draw(state.doc, meta.query, meta.selected_index);
					}
					if (value.query !== '' && tr.docChanged) return draw(state.doc, value.query, value.selected_index);
					return value;
				}
			},
			props: {
				decorations: (state) => find_highlight_key.getState(state)?.decorations ?? DecorationSet.empty
			}
		})
);
