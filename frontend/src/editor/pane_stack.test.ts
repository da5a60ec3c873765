import { describe, expect, it } from 'vitest';
import { PaneStack } from './pane_stack';

function laid_out(width: number, height: number, zoom = 1): HTMLElement {
	const pane = document.createElement('div');
	pane.getBoundingClientRect = () => new DOMRect(0, 0, width, height);
	Object.defineProperty(pane, 'currentCSSZoom', { value: zoom });
	return pane;
}

const slot_of = (_host: HTMLElement, pane: HTMLElement) => pane.assignedSlot;

const frozen = (pane: HTMLElement) => [pane.style.right, pane.style.bottom, pane.style.width, pane.style.height];

describe('PaneStack', () => {
	it('puts each pane into a slot of its own, once', () => {
		const host = document.createElement('div');
		const stack = new PaneStack(host);
		const [a, b] = [laid_out(600, 400), laid_out(600, 400)];
		stack.add(a);
		stack.add(b);
		stack.add(a);
		expect([...host.children].map((holder) => [...holder.children])).toEqual([[a], [b]]);
		expect(slot_of(host, a)?.assignedElements()).toEqual([a]);
		expect(slot_of(host, b)?.assignedElements()).toEqual([b]);
		expect(slot_of(host, a)).not.toBe(slot_of(host, b));
	});

	it("leaves every other pane's slot as it was when a pane comes or goes", () => {
		const host = document.createElement('div');
		const stack = new PaneStack(host);
		const [a, b] = [laid_out(600, 400), laid_out(600, 400)];
		stack.add(a);
		const slot = slot_of(host, a);
		const shadow = slot?.getRootNode();
		stack.add(b);
		stack.hide(a);
		stack.remove(b);
		expect(host.shadowRoot).toBeNull();
		expect(slot_of(host, a)).toBe(slot);
		expect(shadow instanceof ShadowRoot ? [...shadow.children] : null).toEqual([slot]);
		expect(slot?.assignedElements()).toEqual([a]);
	});

	it.each([
		{ zoom: 1, width: 600, height: 400, kept: ['auto', 'auto', '600px', '400px'] },
		{ zoom: 1.25, width: 750, height: 500, kept: ['auto', 'auto', '600px', '400px'] }
	])(
		'hides a pane out of the keyboard and the accessibility tree at its size, zoom $zoom',
		({ zoom, width, height, kept }) => {
			const host = document.createElement('div');
			const stack = new PaneStack(host);
			const pane = laid_out(width, height, zoom);
			stack.add(pane);
			stack.hide(pane);
			expect(pane.hidden).toBe(true);
			expect(pane.getAttribute('aria-hidden')).toBe('true');
			expect(slot_of(host, pane)?.getAttribute('tabindex')).toBe('-1');
			expect(frozen(pane)).toEqual(kept);

			stack.show(pane);
			expect(pane.hidden).toBe(false);
			expect(pane.hasAttribute('aria-hidden')).toBe(false);
			expect(slot_of(host, pane)?.hasAttribute('tabindex')).toBe(false);
			expect(frozen(pane)).toEqual(['', '', '', '']);
		}
	);

	it('keeps the size a hidden pane had, not the one it has when hidden again', () => {
		const host = document.createElement('div');
		const stack = new PaneStack(host);
		const pane = laid_out(600, 400);
		stack.add(pane);
		stack.hide(pane);
		pane.getBoundingClientRect = () => new DOMRect(0, 0, 10, 10);
		stack.hide(pane);
		expect(frozen(pane)).toEqual(['auto', 'auto', '600px', '400px']);
	});

	it('hides a pane that is not in the host, or not laid out, without fixing a size', () => {
		const host = document.createElement('div');
		const stack = new PaneStack(host);
		const outside = laid_out(600, 400);
		const unlaid = laid_out(0, 0);
		stack.add(unlaid);
		stack.hide(outside);
		stack.hide(unlaid);
		expect([outside.hidden, unlaid.hidden]).toEqual([true, true]);
		expect([frozen(outside), frozen(unlaid)]).toEqual([
			['', '', '', ''],
			['', '', '', '']
		]);
	});

	it('takes the slot out with the pane', () => {
		const host = document.createElement('div');
		const stack = new PaneStack(host);
		const pane = laid_out(600, 400);
		stack.add(pane);
		stack.remove(pane);
		expect(host.children).toHaveLength(0);
		expect(pane.assignedSlot).toBeNull();
	});
});
