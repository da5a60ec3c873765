import type { Transaction } from '@milkdown/prose/state';
import type { EditorView } from '@milkdown/prose/view';
import { describe, expect, it } from 'vitest';
import { position_of_text, use_sessions } from '../../testing/editor_session_fixture';
import { in_table, inline_edits } from './inline_edits';

const start = use_sessions();

const NOTE = 'First paragraph.\n\nSecond **bold** one.\n\n| a | b |\n|---|---|\n| cell | x |\n';

type Edit = (view: EditorView, at: (text: string) => number) => Transaction;

describe('inline edits', () => {
	it.each<[string, Edit, 'outside' | 'in table' | null]>([
		['a typed character', (view, at) => view.state.tr.insertText('x', at('First') + 5), 'outside'],
		['text deleted inside a paragraph', (view, at) => view.state.tr.delete(at('First'), at('First') + 5), 'outside'],
		[
			'text replaced inside bold text',
			(view, at) => view.state.tr.insertText('B', at('bold'), at('bold') + 1),
			'outside'
		],
		[
			'two characters typed in one transaction',
			(view, at) => view.state.tr.insertText('a', at('First')).insertText('b', at('First')),
			'outside'
		],
		['text typed in a table cell', (view, at) => view.state.tr.insertText('y', at('cell')), 'in table'],
		['a paragraph split', (view, at) => view.state.tr.split(at('First') + 5), null],
		['a deletion across two paragraphs', (view, at) => view.state.tr.delete(at('paragraph'), at('Second') + 3), null],
		[
			'text typed over two paragraphs',
			(view, at) => view.state.tr.insertText('z', at('paragraph'), at('Second') + 3),
			null
		],
		['a new paragraph', (view) => view.state.tr.insert(0, view.state.schema.nodes.paragraph.create()), null],
		[
			'a heading made of a paragraph',
			(view, at) => view.state.tr.setBlockType(at('First'), at('First'), view.state.schema.nodes.heading, { level: 1 }),
			null
		],
		[
			'a mark added',
			(view, at) => view.state.tr.addMark(at('First'), at('First') + 5, view.state.schema.marks.strong.create()),
			null
		]
	])('%s', async (_, edit, expected) => {
		const { view } = await start(NOTE);
		const tr = edit(view, (text) => position_of_text(view, text));
		const edits = inline_edits([tr]);
		if (expected === null) expect(edits).toBeNull();
		else {
			expect(edits?.length).toBe(tr.steps.length);
			expect(edits?.some(in_table)).toBe(expected === 'in table');
		}
	});
});
