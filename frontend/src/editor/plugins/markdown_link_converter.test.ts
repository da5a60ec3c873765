import { describe, expect, it } from 'vitest';
import { closeHistory, undo } from '@milkdown/prose/history';
import { Selection } from '@milkdown/prose/state';
import { type_text, use_sessions, linked_texts, type SessionRecord } from '../../testing/editor_session_fixture';

const start = use_sessions();

/** Types the text one character at a time at the end of the first paragraph. */
async function typed(before: string, text: string): Promise<SessionRecord> {
	const record = await start(before === '' ? '' : `${before}\n`);
	const end = 1 + record.view.state.doc.firstChild!.content.size;
	record.view.dispatch(record.view.state.tr.setSelection(Selection.near(record.view.state.doc.resolve(end))));
	for (const character of text) type_text(record.view, character);
	return record;
}

describe('typed Markdown links', () => {
	it.each([
		['', '[Plan](plan.md)', [['Plan', 'plan.md']]],
		['See', ' [Plan](my plan.md)', [['Plan', 'my plan.md']]],
		['', '[docs](https://example.org/a?b=1)', [['docs', 'https://example.org/a?b=1']]],
		['', '[x](a b.png)', []],
		['', '[x](a.png "title")', []],
		['', '![x](a.png)', []],
		['', '[](empty.md)', []],
		['', '[x]( )', []]
	])('%j + %j gives %j', async (before, text, expected) => {
		const record = await typed(before, text);
		expect(linked_texts(record)).toEqual(expected);
	});

	it('puts the caret after an invisible space and saves an ordinary link', async () => {
		const record = await typed('', '[Plan](plan.md)');
		type_text(record.view, ' next');
		expect(linked_texts(record)).toEqual([['Plan', 'plan.md']]);
		expect(record.session.get_markdown()).toBe('[Plan](plan.md) next\n');
	});

	it('leaves link syntax as text in a code block, after a hard break, and undone', async () => {
		const code = await start('```\ncode\n```\n');
		type_text(code.view, '[a](b.md)', 2);
		expect(linked_texts(code)).toEqual([]);

		const broken = await start('one  \ntwo\n');
		type_text(broken.view, '[a](b.md)', broken.view.state.doc.firstChild!.nodeSize - 1);
		expect(linked_texts(broken)).toEqual([]);

		const record = await typed('', '[a](b.md');
		record.view.dispatch(closeHistory(record.view.state.tr));
		type_text(record.view, ')');
		expect(linked_texts(record)).toEqual([['a', 'b.md']]);
		undo(record.view.state, record.view.dispatch);
		expect(linked_texts(record)).toEqual([]);
		expect(record.view.state.doc.textContent).toBe('[a](b.md');
	});
});
