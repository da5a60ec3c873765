import { render, screen } from '@testing-library/svelte';
import { toast } from 'svelte-sonner';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { lock_user_select } from '../shared/selection_lock';
import RootLayout from './root_layout.svelte';
import { install_match_media, text_snippet } from '../testing/dom';

function error_event(error: unknown): ErrorEvent {
	return new ErrorEvent('error', { error, message: 'x', cancelable: true });
}

function rejection_event(reason: unknown): Event {
	const event = new Event('unhandledrejection', { cancelable: true });
	Object.defineProperty(event, 'reason', { value: reason });
	return event;
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 20));

describe('root layout', () => {
	let console_error: ReturnType<typeof vi.spyOn>;
	let toast_error: ReturnType<typeof vi.spyOn>;

	beforeEach(() => {
		install_match_media();
		console_error = vi.spyOn(console, 'error').mockImplementation(() => {});
		toast_error = vi.spyOn(toast, 'error');
	});

	afterEach(() => {
		toast.dismiss();
		vi.restoreAllMocks();
	});

	it('wraps the route in main with the toaster first', () => {
		const { container } = render(RootLayout, { bare: false, children: text_snippet('route') });
		const main = container.querySelector('main.h-full');
		expect(main).not.toBeNull();
		expect(main!.lastElementChild).toBe(screen.getByTestId('route'));
		expect(main!.firstElementChild?.matches('section[aria-label^="Notifications"]')).toBe(true);
	});

	it.each([
		['an uncaught error object', () => error_event(new Error('boom')), '[app] Unhandled error boom'],
		['a rejection with a reason', () => rejection_event('denied'), '[app] Unhandled rejection denied']
	])('logs and toasts %s', async (_name, make_event, line) => {
		render(RootLayout, { bare: false, children: text_snippet('route') });
		const event = make_event();
		window.dispatchEvent(event);
		expect(event.defaultPrevented).toBe(true);
		expect(await screen.findByText('Something went wrong')).toBeInTheDocument();
		expect(toast_error).toHaveBeenCalledTimes(1);
		await vi.waitFor(() => expect(console_error).toHaveBeenCalledWith(line));
		expect(console_error).toHaveBeenCalledTimes(1);
	});

	it.each([
		['an error event without an error object', () => error_event(null)],
		['a rejection with undefined', () => rejection_event(undefined)],
		['a rejection with the empty text', () => rejection_event('')]
	])('suppresses %s and reports nothing', async (_name, make_event) => {
		render(RootLayout, { bare: false, children: text_snippet('route') });
		const event = make_event();
		window.dispatchEvent(event);
		expect(event.defaultPrevented).toBe(true);
		await settle();
		expect(console_error).not.toHaveBeenCalled();
		expect(toast_error).not.toHaveBeenCalled();
	});

	it('releases a selection lock a drag left behind and frees a page an overlay left locked', async () => {
		vi.useFakeTimers();
		try {
			render(RootLayout, { bare: false, children: text_snippet('route') });
			lock_user_select();
			expect(document.body.style.userSelect).toBe('none');
			window.dispatchEvent(new Event('blur'));
			expect(document.body.style.userSelect).toBe('');

			const menu = document.createElement('div');
			menu.setAttribute('data-menu-content', '');
			menu.setAttribute('data-state', 'open');
			document.body.append(menu);
			document.body.style.pointerEvents = 'none';
			menu.setAttribute('data-state', 'closed');
			await Promise.resolve();
			vi.advanceTimersByTime(600);
			expect(menu).toHaveAttribute('data-stranded-overlay');
			expect(document.body.style.pointerEvents).toBe('');
			menu.remove();
		} finally {
			vi.useRealTimers();
		}
	});

	it('removes its listeners when destroyed', async () => {
		const { unmount } = render(RootLayout, { bare: false, children: text_snippet('route') });
		unmount();
		const event = rejection_event('late');
		window.dispatchEvent(event);
		expect(event.defaultPrevented).toBe(false);
		await settle();
		expect(toast_error).not.toHaveBeenCalled();
	});

	it('renders only the content on the PDF route and installs nothing', () => {
		const { container } = render(RootLayout, { bare: true, children: text_snippet('pdf') });
		expect(container.querySelector('main')).toBeNull();
		expect(container.querySelector('section')).toBeNull();
		expect(screen.getByTestId('pdf')).toBeInTheDocument();
		const event = rejection_event('pdf');
		window.dispatchEvent(event);
		expect(event.defaultPrevented).toBe(false);
		expect(toast_error).not.toHaveBeenCalled();
	});
});
