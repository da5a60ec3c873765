import { afterEach, describe, expect, it, vi } from 'vitest';
import { create_link_interceptor } from './link_interceptor';

function link(href: string | null, inner = false): Element {
	const anchor = document.createElement('a');
	if (href !== null) anchor.setAttribute('href', href);
	const span = document.createElement('span');
	anchor.append(span);
	document.body.append(anchor);
	return inner ? span : anchor;
}

function click(target: Element, init: MouseEventInit = {}, pre_handled = false): MouseEvent {
	const event = new MouseEvent('click', { bubbles: true, cancelable: true, button: 0, ...init });
	if (pre_handled) event.preventDefault();
	Object.defineProperty(event, 'target', { value: target });
	return event;
}

describe('link interceptor', () => {
	afterEach(() => {
		document.body.innerHTML = '';
	});

	it.each([
		['https link', 'https://example.com/a?b=1', true],
		['http link from a child element', 'http://example.com', true],
		['upper-case scheme', 'HTTPS://example.com', true],
		['relative link', '/settings', false],
		['fragment link', '#heading', false],
		['mailto link', 'mailto:a@b.c', false],
		['asset scheme', 'fennowick://localhost/x.png', false],
		['protocol-relative link', '//example.com', false]
	])('%s', (_name, href, opens) => {
		const open_url = vi.fn();
		const event = click(link(href, true));
		create_link_interceptor({ open_url }).handle_click(event);
		expect(open_url.mock.calls).toEqual(opens ? [[href]] : []);
		expect(event.defaultPrevented).toBe(opens);
	});

	it.each([
		['Cmd', { metaKey: true }],
		['Ctrl', { ctrlKey: true }],
		['Shift', { shiftKey: true }],
		['Alt', { altKey: true }],
		['middle button', { button: 1 }]
	])('leaves a click with %s alone', (_name, init) => {
		const open_url = vi.fn();
		const event = click(link('https://example.com'), init);
		create_link_interceptor({ open_url }).handle_click(event);
		expect(open_url).not.toHaveBeenCalled();
		expect(event.defaultPrevented).toBe(false);
	});

	it('does not open a link another handler already handled', () => {
		const open_url = vi.fn();
		create_link_interceptor({ open_url }).handle_click(click(link('https://example.com'), {}, true));
		expect(open_url).not.toHaveBeenCalled();
	});

	it('ignores anchors without href and clicks outside links', () => {
		const open_url = vi.fn();
		const interceptor = create_link_interceptor({ open_url });
		interceptor.handle_click(click(link(null)));
		interceptor.handle_click(click(document.body));
		expect(open_url).not.toHaveBeenCalled();
	});
});
