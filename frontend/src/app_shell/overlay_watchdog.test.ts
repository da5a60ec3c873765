import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { STRANDED_MARKER, start_overlay_watchdog, type StopWatchdog } from './overlay_watchdog';

function overlay(part = 'data-dialog-content', state = 'open'): HTMLElement {
	const element = document.createElement('div');
	element.setAttribute(part, '');
	element.setAttribute('data-state', state);
	document.body.append(element);
	return element;
}

function lock_body() {
	const style = document.body.style;
	style.pointerEvents = 'none';
	style.overflow = 'hidden';
	style.paddingRight = '12px';
	style.marginRight = '3px';
	style.setProperty('--scrollbar-width', '12px');
}

// Mutation records arrive as a microtask; let them through before moving the clock.
const flush_mutations = () => Promise.resolve();

describe('overlay watchdog', () => {
	let stop: StopWatchdog;

	beforeEach(() => {
		vi.useFakeTimers();
	});

	afterEach(() => {
		stop?.();
		vi.useRealTimers();
		document.body.innerHTML = '';
		document.body.removeAttribute('style');
	});

	it('leaves an overlay alone that closed normally', async () => {
		const content = overlay();
		lock_body();
		stop = start_overlay_watchdog();
		content.setAttribute('data-state', 'closed');
		await flush_mutations();
		vi.advanceTimersByTime(300);
		document.body.style.pointerEvents = '';
		vi.advanceTimersByTime(400);
		expect(content.hasAttribute(STRANDED_MARKER)).toBe(false);
	});

	it('marks a stranded overlay 600 ms after the first change of a burst and frees the body', async () => {
		const content = overlay();
		const scrim = overlay('data-dialog-overlay');
		lock_body();
		stop = start_overlay_watchdog();
		content.setAttribute('data-state', 'closed');
		await flush_mutations();
		vi.advanceTimersByTime(400);
		scrim.setAttribute('data-state', 'closed');
		await flush_mutations();
		vi.advanceTimersByTime(199);
		expect(content.hasAttribute(STRANDED_MARKER)).toBe(false);
		vi.advanceTimersByTime(1);
		expect(content.hasAttribute(STRANDED_MARKER)).toBe(true);
		expect(scrim.hasAttribute(STRANDED_MARKER)).toBe(true);
		expect(document.body.getAttribute('style') ?? '').toBe('');
	});

	it('removes the marker when the overlay opens again', async () => {
		const content = overlay('data-popover-content', 'closed');
		lock_body();
		stop = start_overlay_watchdog();
		content.setAttribute('data-state', 'closed');
		content.setAttribute('data-state', 'open');
		content.setAttribute('data-state', 'closed');
		await flush_mutations();
		vi.advanceTimersByTime(600);
		expect(content.hasAttribute(STRANDED_MARKER)).toBe(true);
		content.setAttribute('data-state', 'open');
		await flush_mutations();
		expect(content.hasAttribute(STRANDED_MARKER)).toBe(false);
	});

	it.each([
		['another overlay is still open', () => overlay('data-select-content', 'open')],
		['the changed element is no overlay part', () => null]
	])('marks nothing when %s', async (_name, extra) => {
		const plain = document.createElement('button');
		plain.setAttribute('data-state', 'open');
		document.body.append(plain);
		extra();
		lock_body();
		stop = start_overlay_watchdog();
		plain.setAttribute('data-state', 'closed');
		await flush_mutations();
		vi.advanceTimersByTime(600);
		expect(plain.hasAttribute(STRANDED_MARKER)).toBe(false);
		expect(document.querySelector(`[${STRANDED_MARKER}]`)).toBeNull();
	});

	it('cancels a scheduled check on stop', async () => {
		const content = overlay();
		lock_body();
		stop = start_overlay_watchdog();
		content.setAttribute('data-state', 'closed');
		await flush_mutations();
		stop();
		vi.advanceTimersByTime(600);
		expect(content.hasAttribute(STRANDED_MARKER)).toBe(false);
		expect(document.body.style.pointerEvents).toBe('none');
	});
});
