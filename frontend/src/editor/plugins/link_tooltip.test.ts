import { describe, expect, it } from 'vitest';
import { position_of_text, use_sessions, linked_texts, type SessionRecord } from '../../testing/editor_session_fixture';
import { LinkTooltipView, link_at } from './link_tooltip';

const start = use_sessions();

/** The card opened for the link around `text`, its form filled in as given. */
async function edit(markdown: string, text: string, typed: { text: string; link: string }) {
	const record = await start(markdown);
	const tooltip = new LinkTooltipView(record.view);
	tooltip.current = link_at(record.view, position_of_text(record.view, text) + 1);
	tooltip.mode = 'preview';
	tooltip.start_edit();
	const [text_input, link_input] = Array.from(tooltip.edit.element.querySelectorAll('input'));
	text_input.value = typed.text;
	link_input.value = typed.link;
	text_input.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
	const mode = tooltip.mode;
	tooltip.destroy();
	return { record, mode };
}

describe('the link card', () => {
	it('puts both cards in the page with the editor, hidden', async () => {
		const record = await start('See [Plan](plan.md) now.\n');
		const cards = () =>
			['.milkdown-link-preview', '.milkdown-link-edit'].map(
				(css) => record.root.querySelector<HTMLElement>(css)?.dataset.show
			);
		expect(cards()).toEqual(['false', 'false']);
	});

	it('finds the first piece of the link under a position, with its range', async () => {
		const record = await start('See [the **plan**](plan.md) now.\n');
		const link = link_at(record.view, position_of_text(record.view, 'plan') + 1);
		expect(link?.display_text).toBe('the ');
		expect(link?.mark.attrs.href).toBe('plan.md');
		expect(link_at(record.view, position_of_text(record.view, 'now'))).toBeNull();
	});

	it.each([
		[
			'new text and target',
			{ text: 'Roadmap', link: 'road.md' },
			[['Roadmap', 'road.md']],
			'See [Roadmap](road.md) now.\n'
		],
		['only the target', { text: 'Plan', link: ' other.md ' }, [['Plan', 'other.md']], 'See [Plan](other.md) now.\n'],
		[
			'only the text',
			{ text: 'The plan', link: 'plan.md' },
			[['The plan', 'plan.md']],
			'See [The plan](plan.md) now.\n'
		],
		['an empty text takes the target', { text: ' ', link: 'x.md' }, [['x.md', 'x.md']], 'See [x.md](x.md) now.\n'],
		['both emptied: no change', { text: '', link: '' }, [['Plan', 'plan.md']], null]
	])('confirms %s', async (_name, typed, expected, written) => {
		const { record, mode } = await edit('See [Plan](plan.md) now.\n', 'Plan', typed);
		expect(linked_texts(record)).toEqual(expected);
		expect(mode).toBe('idle');
		if (written === null) expect(record.session.is_dirty()).toBe(false);
		else expect(record.session.get_markdown()).toBe(written);
	});

	it('removes the link and keeps its text', async () => {
		const record = await start('See [Plan](plan.md) now.\n');
		const tooltip = new LinkTooltipView(record.view);
		tooltip.current = link_at(record.view, position_of_text(record.view, 'Plan') + 1);
		tooltip.remove();
		tooltip.destroy();
		expect(record.session.get_markdown()).toBe('See Plan now.\n');
	});
});
