import { afterEach, describe, expect, it } from 'vitest';
import { type_text, use_sessions, type SessionRecord } from '../../testing/editor_session_fixture';
import { FIND_DRAWN_AROUND, find_highlight_key } from './find_highlight';

const start = use_sessions();

const marked = (record: SessionRecord) =>
	[...record.root.querySelectorAll('.find-match')].map((element) => [
		element.textContent,
		element.classList.contains('find-match--selected')
	]);

describe('find highlights', () => {
	it('matches the query literally and without regard to case, marking the selected one', async () => {
		const record = await start('a.b axb A.B\n');
		record.session.update_find_state('a.b', 1);
		expect(marked(record)).toEqual([
			['a.b', false],
			['A.B', true]
		]);
	});

	it('follows typing with the same selected index, and clears on an empty query', async () => {
		const record = await start('cat and cat\n');
		record.session.update_find_state('cat', 0);
		type_text(record.view, 'cat ', 1);
		expect(marked(record)).toEqual([
			['cat', true],
			['cat', false],
			['cat', false]
		]);
		record.session.update_find_state('', 0);
		expect(marked(record)).toEqual([]);
		expect(find_highlight_key.getState(record.view.state)?.match_positions).toEqual([]);
	});

	it('does not find a word split by formatting; an index past the end marks none', async () => {
		const record = await start('wo**rd** word\n');
		record.session.update_find_state('word', 5);
		expect(marked(record)).toEqual([['word', false]]);
	});

	it('draws the matches around the selected one in a note that holds very many', async () => {
		const count = 2 * FIND_DRAWN_AROUND + 200;
		const record = await start(`${Array.from({ length: count }, (_, index) => `x${index}`).join(' ')}\n`);
		const drawn = (selected: number) => {
			record.session.update_find_state('x', selected, false);
			const marks = [...record.root.querySelectorAll('.find-match')];
			const selected_at = marks.findIndex((mark) => mark.classList.contains('find-match--selected'));
			return { first: marks[0]?.nextSibling?.textContent?.split(' ')[0], marks: marks.length, selected_at };
		};
		expect(find_highlight_key.getState(record.view.state)?.match_positions).toHaveLength(0);
		expect(drawn(0)).toEqual({ first: '0', marks: FIND_DRAWN_AROUND + 1, selected_at: 0 });
		expect(drawn(count - 1)).toMatchObject({ marks: FIND_DRAWN_AROUND + 1, selected_at: FIND_DRAWN_AROUND });
		expect(drawn(600)).toEqual({
			first: String(600 - FIND_DRAWN_AROUND),
			marks: 2 * FIND_DRAWN_AROUND + 1,
			selected_at: FIND_DRAWN_AROUND
		});
		expect(find_highlight_key.getState(record.view.state)?.match_positions).toHaveLength(count);
	});
});
