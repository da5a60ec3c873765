import { fireEvent, render } from '@testing-library/svelte';
import { describe, expect, it, vi } from 'vitest';
import type { Tab } from '../tabs/tab_types';
import TabBar from './tab_bar.svelte';
import { drag_mode, passes_threshold } from './tab_drag';
import { scroll_flags, scroll_step } from './tab_scroll';

const tab = (id: string, overrides: Partial<Tab> = {}): Tab => ({
	id,
	note_path: id,
	title: id.replace(/\.md$/, ''),
	is_pinned: false,
	is_dirty: false,
	...overrides
});

function bar(tabs: Tab[], active: string | null = tabs[0]?.id ?? null, moves_window = false) {
	const actions = {
		activate: vi.fn(),
		press: vi.fn(),
		press_cancel: vi.fn(),
		close: vi.fn(),
		reorder: vi.fn(),
		drop: vi.fn()
	};
	const view = render(TabBar, { props: { tabs, active_tab_id: active, moves_window, actions } });
	const el = (id: string) => view.container.querySelector(`[data-tab-id="${id}"]`) as HTMLElement;
	const strip = view.container.querySelector('.TabBar__tabs') as HTMLElement;
	// jsdom lays nothing out: the strip is 400 by 30 px at the top left.
	if (strip !== null) strip.getBoundingClientRect = () => DOMRect.fromRect({ x: 0, y: 0, width: 400, height: 30 });
	return { ...view, actions, el, strip };
}

/** A press on a tab, moves to the given points, and the release at the last one. */
async function drag(strip: HTMLElement, from: HTMLElement, points: { x: number; y: number; over?: HTMLElement }[]) {
	await fireEvent.pointerDown(from, { button: 0, isPrimary: true, pointerId: 1, clientX: 10, clientY: 10 });
	for (const point of points) {
		await fireEvent.pointerMove(point.over ?? strip, { pointerId: 1, clientX: point.x, clientY: point.y });
	}
	const last = points.at(-1)!;
	await fireEvent.pointerUp(last.over ?? strip, {
		pointerId: 1,
		clientX: last.x,
		clientY: last.y,
		screenX: 500,
		screenY: 300
	});
}

describe('TabBar', () => {
	it('lets a press on a tab start no text selection, until its release or a press elsewhere', async () => {
		const { el } = bar([tab('a.md'), tab('b.md')]);
		const refused = () => !document.dispatchEvent(new Event('selectstart', { cancelable: true }));
		expect(refused()).toBe(false);
		await fireEvent.pointerDown(el('a.md'), { button: 0, isPrimary: true, pointerId: 1, clientX: 10, clientY: 10 });
		expect(refused()).toBe(true);
		await fireEvent.pointerUp(el('a.md'), { pointerId: 1, clientX: 10, clientY: 10 });
		expect(refused()).toBe(false);
		// A release the window never saw: the next press elsewhere ends it.
		await fireEvent.pointerDown(el('a.md'), { button: 0, isPrimary: true, pointerId: 2, clientX: 10, clientY: 10 });
		await fireEvent.pointerDown(document.body, { button: 0, isPrimary: true, pointerId: 3 });
		expect(refused()).toBe(false);
	});

	it('lists every tab behind "Show all tabs", marks the active and the hidden ones, and activates the chosen one', async () => {
		const tabs = [tab('p.md', { is_pinned: true }), tab('a.md', { is_dirty: true }), tab('/x/out.md')];
		const { container, actions } = bar(tabs, 'a.md');
		// The strip shows only its first 400 px: the last tab lies beyond them.
		for (const [index, id] of ['p.md', 'a.md', '/x/out.md'].entries()) {
			const element = container.querySelector(`.TabBar__tabs [data-tab-id="${id}"]`) as HTMLElement;
			element.getBoundingClientRect = () => DOMRect.fromRect({ x: index * 180, y: 0, width: 180, height: 30 });
		}
		const button = container.querySelector('.TabBar__list-btn') as HTMLElement;
		expect(button).toHaveAttribute('aria-label', 'Show all tabs');
		expect(button).toHaveAttribute('title', 'All tabs');
		await fireEvent.pointerDown(button, { button: 0, pointerType: 'mouse' });
		const items = await vi.waitFor(() => {
			const found = [...document.querySelectorAll<HTMLElement>('.TabBar__list-item')];
			expect(found).toHaveLength(3);
			return found;
		});
		expect(items.map((item) => item.querySelector('.TabBar__list-title')?.textContent)).toEqual(['p', 'a', '/x/out']);
		expect(items.map((item) => item.querySelector('.TabBar__list-mark svg') !== null)).toEqual([false, true, false]);
		expect(items.map((item) => item.querySelector('.TabBar__dirty-dot') !== null)).toEqual([false, true, false]);
		expect(items.map((item) => item.querySelector('.TabBar__list-hint')?.textContent ?? null)).toEqual([
			null,
			null,
			'Hidden'
		]);
		await fireEvent.click(items[2]);
		expect(actions.activate).toHaveBeenCalledWith('/x/out.md');
	});

	it('shows a new unsaved mark once the next frame is painted, and takes one off at once', async () => {
		const frames: FrameRequestCallback[] = [];
		vi.stubGlobal('requestAnimationFrame', (callback: FrameRequestCallback) => frames.push(callback));
		try {
			const { el, rerender } = bar([tab('a.md'), tab('b.md', { is_dirty: true })], 'a.md');
			const marked = () => ['a.md', 'b.md'].map((id) => el(id).querySelector('.TabBar__dirty-dot') !== null);
			const close_marked = () => el('a.md').querySelector('.TabBar__close-btn--dirty') !== null;
			expect(marked()).toEqual([false, true]);
			await rerender({ tabs: [tab('a.md', { is_dirty: true }), tab('b.md', { is_dirty: true })] });
			// The key's own frame comes first.
			expect(marked()).toEqual([false, true]);
			expect(close_marked()).toBe(false);
			frames.splice(0).forEach((frame) => frame(0));
			await vi.waitFor(() => expect(marked()).toEqual([true, true]));
			expect(close_marked()).toBe(true);
			await rerender({ tabs: [tab('a.md'), tab('b.md', { is_dirty: true })] });
			expect(marked()).toEqual([false, true]);
			expect(close_marked()).toBe(false);
		} finally {
			vi.unstubAllGlobals();
		}
	});

	it('has no list for a single tab', () => {
		const { container } = bar([tab('a.md')]);
		expect(container.querySelector('.TabBar__list-btn')).toBeNull();
	});

	it('shows each tab with its marks, and runs activation and closing', async () => {
		const tabs = [tab('p.md', { is_pinned: true }), tab('a.md', { is_dirty: true }), tab('/home/u/x.md')];
		const { el, actions, container } = bar(tabs, 'a.md');
		expect(el('a.md')).toHaveClass('TabBar__tab--active');
		expect(el('a.md')).toHaveAttribute('aria-selected', 'true');
		expect(el('a.md').querySelector('.TabBar__dirty-dot')).toHaveAttribute('aria-label', 'Unsaved changes');
		expect(el('p.md')).toHaveClass('TabBar__tab--pinned');
		expect(container.querySelectorAll('.TabBar__pin-divider')).toHaveLength(1);
		expect(el('/home/u/x.md').querySelector('[aria-label="File outside the vault"]')).not.toBeNull();

		await fireEvent.click(el('a.md'));
		expect(actions.activate).not.toHaveBeenCalled();
		await fireEvent.click(el('p.md'));
		await fireEvent.keyDown(el('/home/u/x.md'), { key: 'Enter' });
		expect(actions.activate.mock.calls).toEqual([['p.md'], ['/home/u/x.md']]);

		await fireEvent(el('p.md'), new MouseEvent('auxclick', { button: 1, bubbles: true }));
		await fireEvent.click(el('a.md').querySelector('.TabBar__close-btn')!);
		expect(actions.close.mock.calls).toEqual([['p.md'], ['a.md']]);
		expect(actions.activate).toHaveBeenCalledTimes(2);
	});

	it('opens its menu for the tab right-clicked, with that tab’s items, and none over empty strip space', async () => {
		const tabs = [tab('p.md', { is_pinned: true }), tab('a.md'), tab('draft:1:Untitled-1')];
		const actions = {
			close: vi.fn(),
			close_other: vi.fn(),
			close_right: vi.fn(),
			close_all: vi.fn(),
			detach: vi.fn(),
			pin: vi.fn(),
			unpin: vi.fn(),
			copy_path: vi.fn(),
			reveal_in_tree: vi.fn(),
			reveal_in_file_manager: vi.fn()
		};
		const view = render(TabBar, { props: { tabs, active_tab_id: 'a.md', actions } });
		const el = (id: string) => view.container.querySelector(`[data-tab-id="${id}"]`) as HTMLElement;
		const menu = async (target: HTMLElement) => {
			await fireEvent.contextMenu(target, { clientX: 20, clientY: 10 });
			return vi.waitFor(() => {
				const items = [...document.querySelectorAll<HTMLElement>('[role="menuitem"]')];
				expect(items.length).toBeGreaterThan(0);
				return items;
			});
		};
		const enabled = (items: HTMLElement[]) =>
			items.filter((item) => !item.hasAttribute('data-disabled')).map((item) => item.textContent?.trim());

		const for_pinned = await menu(el('p.md').querySelector('.TabBar__tab-title')!);
		expect(enabled(for_pinned)).toEqual([
			'Close Tab',
			'Close Other Tabs',
			'Close Tabs to the Right',
			'Close All Tabs',
			'Move Tab to New Window',
			'Unpin Tab',
			'Copy File Path',
			'Reveal in File Tree',
			expect.any(String)
		]);
		await fireEvent.click(for_pinned.find((item) => item.textContent?.trim() === 'Unpin Tab')!);
		expect(actions.unpin).toHaveBeenCalledWith('p.md');

		await vi.waitFor(() => expect(document.querySelector('[role="menu"]')).toBeNull());
		const for_draft = await menu(el('draft:1:Untitled-1'));
		expect(enabled(for_draft)).toEqual([
			'Close Tab',
			'Close Other Tabs',
			'Close All Tabs',
			'Move Tab to New Window',
			'Pin Tab',
			'Copy File Path',
			'Reveal in File Tree'
		]);
		await fireEvent.click(for_draft.find((item) => item.textContent?.trim() === 'Close Tab')!);
		expect(actions.close).toHaveBeenCalledWith('draft:1:Untitled-1');

		await vi.waitFor(() => expect(document.querySelector('[role="menu"]')).toBeNull());
		const strip = view.container.querySelector('.TabBar__tabs') as HTMLElement;
		expect(await fireEvent.contextMenu(strip)).toBe(true);
		await new Promise((resolve) => setTimeout(resolve, 50));
		expect(document.querySelector('[role="menu"]')).toBeNull();
	});

	it('shows a scroll button on each side the strip can still scroll to, and scrolls a step by it', async () => {
		const tabs = Array.from({ length: 12 }, (_, index) => tab(`t${index}.md`));
		const { container, strip } = bar(tabs);
		const buttons = () =>
			[...container.querySelectorAll<HTMLElement>('.TabBar__scroll-btn')].map((button) =>
				button.getAttribute('aria-label')
			);
		expect(buttons()).toEqual([]);
		// jsdom lays nothing out: the strip holds 1,800 px of tabs and shows 400.
		Object.defineProperty(strip, 'scrollWidth', { configurable: true, value: 1800 });
		Object.defineProperty(strip, 'clientWidth', { configurable: true, value: 400 });
		const scroll_by = vi.fn();
		strip.scrollBy = scroll_by as unknown as HTMLElement['scrollBy'];
		const cases: [number, (string | null)[]][] = [
			[0, ['Scroll tabs right']],
			[700, ['Scroll tabs left', 'Scroll tabs right']],
			[1399, ['Scroll tabs left']],
			[1400, ['Scroll tabs left']],
			[0, ['Scroll tabs right']]
		];
		for (const [offset, shown] of cases) {
			strip.scrollLeft = offset;
			await fireEvent.scroll(strip);
			expect(buttons(), `at ${offset}`).toEqual(shown);
		}
		await fireEvent.click(container.querySelector('.TabBar__scroll-btn--right')!);
		strip.scrollLeft = 320;
		await fireEvent.scroll(strip);
		await fireEvent.click(container.querySelector('.TabBar__scroll-btn--left')!);
		expect(scroll_by.mock.calls).toEqual([[{ left: 320, behavior: 'smooth' }], [{ left: -320, behavior: 'smooth' }]]);
		// The strip comes before the right button and the list button last.
		expect([...container.querySelector('.TabBar')!.children].map((child) => child.className.split(' ')[0])).toEqual([
			'TabBar__scroll-btn',
			'TabBar__tabs',
			'TabBar__scroll-btn',
			'TabBar__list-btn'
		]);
	});

	it('steps by 80 % of the visible strip, at least 120 px, and ends a pixel short of the end', () => {
		expect([100, 150, 151, 400, 1001].map(scroll_step)).toEqual([120, 120, 121, 320, 801]);
		const flags: [number, number, number, { left: boolean; right: boolean }][] = [
			[0, 400, 400, { left: false, right: false }],
			[0, 401, 400, { left: false, right: false }],
			[0, 402, 400, { left: false, right: true }],
			[0.5, 1000, 400, { left: true, right: true }],
			[599, 1000, 400, { left: true, right: false }]
		];
		for (const [offset, width, visible, expected] of flags) {
			expect(scroll_flags(offset, width, visible), `${offset} of ${width}`).toEqual(expected);
		}
	});

	it('draws an empty strip only when it moves the window', () => {
		expect(bar([]).container.querySelector('.TabBar')).toBeNull();
		const moving = bar([], null, true).container.querySelector('.TabBar');
		expect(moving).toHaveAttribute('data-fennowick-drag-region', 'deep');
	});

	it('tells the window of a press on another tab before its click and when no click showed it; a press takes no focus', async () => {
		const { el, strip, actions } = bar([tab('a.md'), tab('b.md'), tab('c.md')], 'a.md');
		const press = (id: string) =>
			fireEvent.pointerDown(el(id), { button: 0, isPrimary: true, pointerId: 1, clientX: 10, clientY: 10 });
		const release = (id: string) => fireEvent.pointerUp(el(id), { pointerId: 1, clientX: 10, clientY: 10 });
		const next_task = () => new Promise((resolve) => setTimeout(resolve, 0));
		// The shown tab: no switch comes.
		await press('a.md');
		await release('a.md');
		expect(actions.press).not.toHaveBeenCalled();
		// Another tab: told at the press; the click shows it, nothing is let go.
		await press('b.md');
		expect(actions.press).toHaveBeenCalledWith('b.md');
		expect(await fireEvent.mouseDown(el('b.md'), { button: 0 })).toBe(false);
		await release('b.md');
		await fireEvent.click(el('b.md'));
		await next_task();
		expect(actions.activate).toHaveBeenCalledWith('b.md');
		expect(actions.press_cancel).not.toHaveBeenCalled();
		// Dragged, or let go without a click: no switch follows.
		await drag(strip, el('c.md'), [{ x: 60, y: 12, over: el('b.md') }]);
		expect(actions.press).toHaveBeenLastCalledWith('c.md');
		expect(actions.press_cancel).toHaveBeenCalledTimes(1);
		await press('c.md');
		await release('c.md');
		await next_task();
		expect(actions.press_cancel).toHaveBeenCalledTimes(2);
	});

	it('reorders by dragging within a group, never across the pinned boundary, and a short move is a click', async () => {
		const tabs = [tab('p.md', { is_pinned: true }), tab('a.md'), tab('b.md'), tab('c.md')];
		const { el, strip, actions } = bar(tabs, 'p.md');
		await drag(strip, el('a.md'), [{ x: 60, y: 12, over: el('c.md') }]);
		expect(actions.reorder).toHaveBeenCalledWith(1, 3);
		// The click after the release does not activate.
		await fireEvent.click(el('c.md'));
		expect(actions.activate).not.toHaveBeenCalled();

		await drag(strip, el('p.md'), [{ x: 60, y: 12, over: el('b.md') }]);
		expect(actions.reorder).toHaveBeenCalledTimes(1);

		await drag(strip, el('b.md'), [{ x: 13, y: 13, over: el('c.md') }]);
		await fireEvent.click(el('b.md'));
		expect(actions.reorder).toHaveBeenCalledTimes(1);
		expect(actions.activate).toHaveBeenCalledWith('b.md');
	});

	it('tears a tab out when it is dragged well away from the strip, and hands over the release point', async () => {
		const { el, strip, actions } = bar([tab('a.md'), tab('b.md')]);
		await drag(strip, el('b.md'), [
			{ x: 30, y: 10 },
			{ x: 30, y: 200 }
		]);
		expect(actions.reorder).not.toHaveBeenCalled();
		expect(actions.drop).toHaveBeenCalledWith(
			'b.md',
			500 * (window.devicePixelRatio || 1),
			300 * (window.devicePixelRatio || 1)
		);
	});

	it.each([
		[{ x: 14, y: 13 }, false],
		[{ x: 14, y: 14 }, true]
	])('counts a move to %o from (10, 10) as a drag: %s', (point, expected) => {
		expect(passes_threshold({ x: 10, y: 10 }, point.x, point.y)).toBe(expected);
	});

	it.each([
		[{ x: 50, y: -40 }, 'reorder'],
		[{ x: 50, y: -41 }, 'tear_off'],
		[{ x: 241, y: 20 }, 'tear_off'],
		[{ x: 240, y: 70 }, 'reorder']
	] as const)('reads the point %o near the strip as %s', (point, mode) => {
		expect(drag_mode({ top: 0, bottom: 30, left: 0, right: 200 }, point.x, point.y)).toBe(mode);
	});
});
