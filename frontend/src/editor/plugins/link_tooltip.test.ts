import { afterEach, describe, expect, it, vi } from 'vitest';
import { position_of_text, use_sessions, linked_texts, type SessionRecord } from '../../testing/editor_session_fixture';
import { HOVER_DELAY_MS, LinkTooltipView, link_at } from './link_tooltip';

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

describe('the link card under a resting pointer', () => {
	afterEach(() => vi.useRealTimers());

	/** Rests the pointer on each element in turn; what the card showed after each, and how often a position was looked for. */
	async function rest_on(markdown: string, targets: string[]) {
		const record = await start(markdown);
		const { view } = record;
		vi.spyOn(view, 'hasFocus').mockReturnValue(true);
		vi.spyOn(view, 'coordsAtPos').mockReturnValue({ left: 0, right: 10, top: 0, bottom: 10 });
		const looked_up = vi
			.spyOn(view, 'posAtCoords')
			.mockImplementation(() => ({ pos: position_of_text(view, 'Plan') + 1, inside: -1, affinity: 1 }));
		vi.useFakeTimers();
		const card = record.root.querySelector<HTMLElement>('.milkdown-link-preview');
		const shown: string[] = [];
		for (const css of targets) {
			const target = view.dom.querySelector(css);
			target?.dispatchEvent(new MouseEvent('pointermove', { bubbles: true, clientX: 5, clientY: 5 }));
			vi.advanceTimersByTime(HOVER_DELAY_MS);
			shown.push(card?.dataset.show === 'true' ? (card.querySelector('.link-display')?.textContent ?? '') : 'hidden');
		}
		return { shown, lookups: looked_up.mock.calls.length };
	}

	it.each([
		['on a link: shows its target', ['a'], ['plan.md'], 1],
		['on text: looks for nothing', ['p'], ['hidden'], 0],
		['from a link onto text: closes without looking again', ['a', 'p'], ['plan.md', 'hidden'], 1]
	])('%s', async (_name, targets, shown, lookups) => {
		expect(await rest_on('See [Plan](plan.md) now.\n', targets)).toEqual({ shown, lookups });
	});
});
