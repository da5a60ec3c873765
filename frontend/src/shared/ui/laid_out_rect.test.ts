import { afterEach, describe, expect, it, vi } from 'vitest';
import type { Rect, Virtualizer } from '@tanstack/svelte-virtual';
import { observe_laid_out_rect } from './laid_out_rect';

/** A scroll element whose size reads are counted: a read as the list mounts lays the page out. */
function sized_element(width: number, height: number) {
	const element = document.createElement('div');
	const reads = { count: 0 };
	Object.defineProperty(element, 'clientWidth', { get: () => (reads.count++, width) });
	Object.defineProperty(element, 'clientHeight', { get: () => (reads.count++, height) });
	return { element, reads };
}

function instance(element: Element, view: Window): Virtualizer<Element, Element> {
	return { scrollElement: element, targetWindow: view } as unknown as Virtualizer<Element, Element>;
}

afterEach(() => vi.unstubAllGlobals());

describe('observe_laid_out_rect', () => {
	it("reads the list's size only in the resize observer's reports, never as it starts observing", () => {
		const observers: { report: () => void; observed: Element[]; unobserved: Element[] }[] = [];
		class FakeResizeObserver {
			readonly record = { report: () => {}, observed: [] as Element[], unobserved: [] as Element[] };
			constructor(report: () => void) {
				this.record.report = report;
				observers.push(this.record);
			}
			observe(target: Element) {
				this.record.observed.push(target);
			}
			unobserve(target: Element) {
				this.record.unobserved.push(target);
			}
			disconnect() {}
		}
		const { element, reads } = sized_element(240.4, 599.6);
		const view = { ResizeObserver: FakeResizeObserver } as unknown as Window;
		const rects: Rect[] = [];
		const stop = observe_laid_out_rect(instance(element, view), (rect) => rects.push(rect));
		expect(reads.count).toBe(0);
		expect(rects).toEqual([]);
		expect(observers.map((observer) => observer.observed)).toEqual([[element]]);
		observers[0].report();
		expect(rects).toEqual([{ width: 240, height: 600 }]);
		stop?.();
		expect(observers[0].unobserved).toEqual([element]);
	});

	it('reads the size at once where the page has no resize observer, as the library does', () => {
		const { element, reads } = sized_element(300, 500);
		const rects: Rect[] = [];
		observe_laid_out_rect(instance(element, {} as Window), (rect) => rects.push(rect));
		expect(reads.count).toBeGreaterThan(0);
		expect(rects).toEqual([{ width: 300, height: 500 }]);
	});
});
