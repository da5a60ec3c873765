import type { Node } from '@milkdown/prose/model';
import type { EditorView } from '@milkdown/prose/view';
import { describe, expect, it } from 'vitest';
import { position_of_text, type_text, use_sessions } from '../../testing/editor_session_fixture';

const start = use_sessions();

/** Every list in document order: its kind and its items' labels. */
function lists(doc: Node): string[] {
	const found: string[] = [];
	doc.descendants((node) => {
		if (node.type.name !== 'ordered_list' && node.type.name !== 'bullet_list') return true;
		const labels: string[] = [];
		node.forEach((item) => labels.push(String(item.attrs.label)));
		found.push(`${node.type.name === 'ordered_list' ? 'ol' : 'ul'} ${labels.join(' ')}`);
		return true;
	});
	return found;
}

/** The start of the list item holding a text. */
function item_at(view: EditorView, text: string): number {
	const $pos = view.state.doc.resolve(position_of_text(view, text));
	for (let depth = $pos.depth; depth > 0; depth -= 1)
		if ($pos.node(depth).type.name === 'list_item') return $pos.before(depth);
	throw new Error(`"${text}" is in no list item`);
}

function new_item(view: EditorView, text: string, listType = 'ordered'): Node {
	const { schema } = view.state;
	return schema.nodes.list_item.create(
		{ listType, label: '9.' },
		schema.nodes.paragraph.create(null, schema.text(text))
	);
}

// Far from the lists: a keystroke there makes the numbering look again.
const FILLER = Array.from({ length: 40 }, (_, i) => `Paragraph ${i + 1}.`).join('\n\n');

describe('ordered list numbering', () => {
	it.each([
		[
			'an item added at the top renumbers the list',
			'1. one\n2. two\n3. three\n',
			(view: EditorView) => view.dispatch(view.state.tr.insert(item_at(view, 'one'), new_item(view, 'zero'))),
			['ol 1. 2. 3. 4.']
		],
		[
			'the first item deleted renumbers the rest',
			'1. one\n2. two\n3. three\n',
			(view: EditorView) => {
				const from = item_at(view, 'one');
				view.dispatch(view.state.tr.delete(from, from + view.state.doc.nodeAt(from)!.nodeSize));
			},
			['ol 1. 2.']
		],
		[
			'a list that starts at three keeps counting from there',
			'3. one\n4. two\n',
			(view: EditorView) => view.dispatch(view.state.tr.insert(item_at(view, 'one'), new_item(view, 'zero'))),
			['ol 3. 4. 5.']
		],
		[
			'an item added to a list nested in a bullet item',
			'- outer\n  1. one\n  2. two\n',
			(view: EditorView) => view.dispatch(view.state.tr.insert(item_at(view, 'one'), new_item(view, 'zero'))),
			['ul •', 'ol 1. 2. 3.']
		],
		[
			'a bullet list whose first item becomes ordered becomes an ordered list',
			'- one\n- two\n',
			(view: EditorView) => {
				const from = item_at(view, 'one');
				const item = view.state.doc.nodeAt(from)!;
				view.dispatch(view.state.tr.setNodeMarkup(from, undefined, { ...item.attrs, listType: 'ordered' }));
			},
			['ol 1. 2.']
		],
		[
			'a change that skipped the numbering is numbered at the next keystroke, however far away',
			`1. one\n2. two\n\n${FILLER}\n`,
			(view: EditorView) => {
				view.dispatch(
					view.state.tr.insert(item_at(view, 'one'), new_item(view, 'zero')).setMeta('addToHistory', false)
				);
				expect(lists(view.state.doc)).toEqual(['ol 9. 1. 2.']);
				type_text(view, '!', position_of_text(view, 'Paragraph 40') + 12);
			},
			['ol 1. 2. 3.']
		]
	])('%s', async (_, markdown, edit, expected) => {
		const { view } = await start(`${markdown}\nEnd.\n`);
		// The numbering has seen the document once, as after the first keystroke of a session.
		type_text(view, '!', position_of_text(view, 'End.') + 4);
		edit(view);
		expect(lists(view.state.doc)).toEqual(expected);
	});

	it('leaves a note whose lists are numbered as it is: typing keeps it byte for byte', async () => {
		const markdown = `${FILLER}\n\n1. one\n2. two\n\n- a\n- b\n`;
		const { view, session } = await start(markdown);
		const before = lists(view.state.doc);
		type_text(view, 'x', position_of_text(view, 'two') + 3);
		type_text(view, 'y', position_of_text(view, 'Paragraph 1.') + 1);
		expect(lists(view.state.doc)).toEqual(before);
		expect(session.get_markdown()).toBe(markdown.replace('two', 'twox').replace('Paragraph 1.', 'Pyaragraph 1.'));
	});
});
