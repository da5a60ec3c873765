import type { Node, NodeType, Schema } from '@milkdown/prose/model';
import { TextSelection, type EditorState, type Transaction } from '@milkdown/prose/state';

export interface SlashItem {
	id: string;
	label: string;
	description: string;
	icon: string;
	keywords: string[];
	/** The change at the block whose content starts at `from`, or null when the schema lacks its nodes. */
	apply: (state: EditorState, from: number) => Transaction | null;
}

/** The block whose content starts at `from`: its range in the document. */
function block_range(doc: Node, from: number): { start: number; end: number } {
	const $from = doc.resolve(from);
	return { start: $from.before(), end: $from.after() };
}

/** Deletes the typed slash text (block start to caret) and turns the block into another text block. */
function retype(type: (schema: Schema) => NodeType | undefined, attrs: Record<string, unknown>) {
	return (state: EditorState, from: number): Transaction | null => {
		const target = type(state.schema);
		if (target === undefined) return null;
		const tr = state.tr.delete(from, state.selection.from);
		tr.setBlockType(from, from, target, attrs);
		return tr.setSelection(TextSelection.create(tr.doc, from)).scrollIntoView();
	};
}

/** Replaces the whole block with new nodes; the caret goes to the first text position at or after `caret_offset`. */
function replace_block(build: (schema: Schema) => { nodes: Node[]; caret_offset: number } | null) {
	return (state: EditorState, from: number): Transaction | null => {
		const built = build(state.schema);
		if (built === null) return null;
		const { start, end } = block_range(state.doc, from);
		const tr = state.tr.replaceWith(start, end, built.nodes);
		const caret = TextSelection.near(tr.doc.resolve(Math.min(start + built.caret_offset, tr.doc.content.size)), 1);
		return tr.setSelection(caret).scrollIntoView();
	};
}

function list_of(list_name: string, item_attrs: (item: NodeType) => Record<string, unknown> | null) {
	return replace_block((schema) => {
		const list = schema.nodes[list_name];
		const item = schema.nodes.list_item;
		const paragraph = schema.nodes.paragraph;
		if (list === undefined || item === undefined || paragraph === undefined) return null;
		const attrs = item_attrs(item);
		if (attrs === null) return null;
		return { nodes: [list.create(null, item.create(attrs, paragraph.create()))], caret_offset: 3 };
	});
}

function table_block(schema: Schema): { nodes: Node[]; caret_offset: number } | null {
	const { table, table_header_row, table_row, table_header, table_cell, paragraph } = schema.nodes;
	if (!table || !table_header_row || !table_row || !table_header || !table_cell || !paragraph) return null;
	const header = (text: string) => table_header.create(null, paragraph.create(null, schema.text(text)));
	const cell = () => table_cell.create(null, paragraph.create());
	const grid = table.create(null, [
		table_header_row.create(null, [header('Col 1'), header('Col 2')]),
		table_row.create(null, [cell(), cell()])
	]);
	// table > header row > header cell > paragraph: the first header's text starts four levels in.
	return { nodes: [grid, paragraph.create()], caret_offset: 4 };
}

const heading = (level: number, description: string, keywords: string[]): SlashItem => ({
	id: `h${level}`,
	label: `Heading ${level}`,
	description,
	icon: `H${level}`,
	keywords,
	apply: retype((schema) => schema.nodes.heading, { level })
});

export const SLASH_ITEMS: readonly SlashItem[] = [
	heading(1, 'Large section heading', ['heading', 'h1', 'title', 'large']),
	heading(2, 'Medium section heading', ['heading', 'h2', 'subtitle', 'medium']),
	heading(3, 'Small section heading', ['heading', 'h3', 'small']),
	heading(4, 'Sub-section heading', ['heading', 'h4']),
	heading(5, 'Minor heading', ['heading', 'h5']),
	heading(6, 'Minor heading', ['heading', 'h6']),
	{
		id: 'code',
		label: 'Code Block',
		description: 'Code with syntax highlighting',
		icon: '</>',
		keywords: ['code', 'block', 'pre', 'fence', 'snippet', 'syntax'],
		apply: retype((schema) => schema.nodes.code_block, { language: '' })
	},
	{
		id: 'table',
		label: 'Table',
		description: 'Grid with rows and columns',
		icon: '\u229e',
		keywords: ['table', 'grid', 'spreadsheet', 'data'],
		apply: replace_block(table_block)
	},
	{
		id: 'bullet',
		label: 'Bullet List',
		description: 'Unordered list of items',
		icon: '\u2022',
		keywords: ['bullet', 'list', 'unordered', 'ul', 'items'],
		apply: list_of('bullet_list', () => ({}))
	},
	{
		id: 'ordered',
		label: 'Ordered List',
		description: 'Numbered list of items',
		icon: '#',
		keywords: ['ordered', 'list', 'numbered', 'ol', 'number'],
		apply: list_of('ordered_list', () => ({ listType: 'ordered', label: '1.' }))
	},
	{
		id: 'todo',
		label: 'Task List',
		description: 'Checklist item with a checkbox',
		icon: '\u2610',
		keywords: ['task', 'todo', 'checkbox', 'check', 'list'],
		apply: list_of('bullet_list', (item) => ('checked' in item.spec.attrs! ? { checked: false } : {}))
	},
	{
		id: 'blockquote',
		label: 'Blockquote',
		description: 'Indented quote or callout',
		icon: '\u275d',
		keywords: ['quote', 'blockquote', 'callout', 'cite'],
		apply: replace_block((schema) => {
			const { blockquote, paragraph } = schema.nodes;
			if (!blockquote || !paragraph) return null;
			return { nodes: [blockquote.create(null, paragraph.create())], caret_offset: 2 };
		})
	},
	{
		id: 'divider',
		label: 'Divider',
		description: 'Horizontal rule to separate sections',
		icon: '\u2014',
		keywords: ['divider', 'hr', 'horizontal', 'rule', 'separator', 'line'],
		apply: replace_block((schema) => {
			const { hr, paragraph } = schema.nodes;
			if (!hr || !paragraph) return null;
			return { nodes: [hr.create(), paragraph.create()], caret_offset: 2 };
		})
	}
];

/** All items for an empty query; else those whose id starts with it or whose label or a keyword holds it. */
export function filter_slash_items(query: string, items: readonly SlashItem[] = SLASH_ITEMS): SlashItem[] {
	const needle = query.toLowerCase();
	if (needle === '') return [...items];
	return items.filter(
		(item) =>
			item.id.startsWith(needle) ||
			item.label.toLowerCase().includes(needle) ||
			item.keywords.some((keyword) => keyword.includes(needle))
	);
}
