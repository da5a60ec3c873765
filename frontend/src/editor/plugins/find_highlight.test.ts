import { afterEach, describe, expect, it } from 'vitest';
import { type_text, use_sessions, type SessionRecord } from '../../testing/editor_session_fixture';
import { find_highlight_key } from './find_highlight';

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
});
