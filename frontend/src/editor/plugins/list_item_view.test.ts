import { describe, expect, it } from 'vitest';
import { position_of_text, use_sessions } from '../../testing/editor_session_fixture';

const start = use_sessions();

/** Each list item block's own text and whether it says its box is ticked. */
function ticked(root: ParentNode): string[] {
	return [...root.querySelectorAll<HTMLElement>('.milkdown-list-item-block')].map((block) => {
		const own = block.querySelector(':scope > .list-item > .children .content-dom > p')?.textContent ?? '';
		return `${own}: ${block.dataset.checked === undefined ? 'open' : 'ticked'}`;
	});
}

describe('a list item block', () => {
	it('says whether its own box is ticked, whatever its items hold, and follows a tick', async () => {
		const { view } = await start('- [x] done\n  - [ ] inner\n- [ ] open\n  - [x] inner done\n- plain\n\n1. first\n');
		expect(ticked(view.dom)).toEqual([
			'done: ticked',
			'inner: open',
			'open: open',
			'inner done: ticked',
			'plain: open',
			'first: open'
		]);
		const $pos = view.state.doc.resolve(position_of_text(view, 'open'));
		const item = $pos.before($pos.depth - 1);
		view.dispatch(
			view.state.tr.setNodeMarkup(item, undefined, { ...view.state.doc.nodeAt(item)!.attrs, checked: true })
		);
		expect(ticked(view.dom)).toContain('open: ticked');
		view.dispatch(
			view.state.tr.setNodeMarkup(item, undefined, { ...view.state.doc.nodeAt(item)!.attrs, checked: false })
		);
		expect(ticked(view.dom)).toContain('open: open');
	});
});
