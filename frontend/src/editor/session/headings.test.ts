import { afterEach, describe, expect, it } from 'vitest';
import { use_sessions } from '../../testing/editor_session_fixture';
import { find_heading } from './headings';

const start = use_sessions();

describe('headings', () => {
	it('lists only top-level headings, with their level and text', async () => {
		const record = await start('# One\n\n> ## Quoted\n\n- ### Listed\n\n## Two [[Idea]]\n');
		expect(record.session.list_headings().map(({ index, level, text }) => ({ index, level, text }))).toEqual([
			{ index: 0, level: 1, text: 'One' },
			{ index: 1, level: 2, text: 'Two Idea' }
		]);
	});

	it('reveals a heading whose index moved, by its unique level and text', async () => {
		const record = await start('# A\n\n## Target\n\ntext\n');
		const { view } = record;
		const heading = view.state.schema.nodes.heading;
		view.dispatch(view.state.tr.insert(0, heading.create({ level: 1 }, view.state.schema.text('New'))));
		record.session.reveal_heading({ index: 1, level: 2, text: 'target' });
		expect(view.state.selection.$head.parent.textContent).toBe('Target');
	});

	it('picks by index, then unique text, then index and level, then first match', () => {
		const list = [
			{ index: 0, level: 2, text: 'Same', pos: 0 },
			{ index: 1, level: 2, text: 'Same', pos: 10 },
			{ index: 2, level: 3, text: 'Other', pos: 20 }
		];
		expect(find_heading(list, { index: 1, level: 2, text: 'same' })?.pos).toBe(10);
		expect(find_heading(list, { index: 5, level: 3, text: '  other ' })?.pos).toBe(20);
		expect(find_heading(list, { index: 1, level: 2, text: 'gone' })?.pos).toBe(10);
		expect(find_heading(list, { index: 2, level: 2, text: 'Same' })?.pos).toBe(0);
		expect(find_heading(list, { index: 2, level: 1, text: 'x' })).toBeNull();
	});
});
