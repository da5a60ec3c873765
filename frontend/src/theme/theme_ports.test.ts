import { afterEach, describe, expect, it, vi } from 'vitest';
import { create_color_scheme_port, create_theme_probe_port } from './theme_ports';

afterEach(() => {
	vi.restoreAllMocks();
	delete (window as { matchMedia?: unknown }).matchMedia;
	document.head.querySelectorAll('style').forEach((element) => element.remove());
});

function fake_media(initially_dark: boolean) {
	const listeners = new Set<(event: { matches: boolean }) => void>();
	const query = {
		matches: initially_dark,
		addEventListener: (_: string, listener: (event: { matches: boolean }) => void) => listeners.add(listener),
		removeEventListener: (_: string, listener: (event: { matches: boolean }) => void) => listeners.delete(listener)
	};
	window.matchMedia = vi.fn(() => query) as unknown as typeof window.matchMedia;
	return {
		listeners,
		change(dark: boolean) {
			query.matches = dark;
			for (const listener of listeners) listener({ matches: dark });
		}
	};
}

describe('color_scheme_port', () => {
	it('reads and follows the system scheme until unsubscribed', () => {
		const media = fake_media(true);
		const port = create_color_scheme_port();
		expect(port.current()).toBe('dark');
		const seen: string[] = [];
		const unsubscribe = port.subscribe((scheme) => seen.push(scheme));
		media.change(false);
		media.change(true);
		unsubscribe();
		media.change(false);
		expect(seen).toEqual(['light', 'dark']);
		expect(media.listeners.size).toBe(0);
		expect(window.matchMedia).toHaveBeenCalledWith('(prefers-color-scheme: dark)');
	});

	it('is light, and never calls back, without media queries', () => {
		const port = create_color_scheme_port();
		expect(port.current()).toBe('light');
		expect(() => port.subscribe(() => {})()).not.toThrow();
	});
});

describe('theme_probe_port', () => {
	// jsdom computes custom properties but not var() in colours; resolve them the way a browser does.
	function resolve_var_colors() {
		const real = window.getComputedStyle.bind(window);
		vi.spyOn(window, 'getComputedStyle').mockImplementation((element: Element) => {
			const resolve = (target: Element | null): string => {
				if (!(target instanceof HTMLElement)) return 'rgb(0, 0, 0)';
				const match = /^var\((--[\w-]+)\)$/.exec(target.style.color);
				if (match === null) return target.style.color || resolve(target.parentElement);
				const value = real(target).getPropertyValue(match[1]).trim();
				// A value that is no colour leaves the inherited colour.
				return /^(#|rgb)/.test(value) ? value : resolve(target.parentElement);
			};
			return { color: resolve(element) } as CSSStyleDeclaration;
		});
	}

	it('resolves each name for the preset, the scheme and the overrides, and leaves nothing behind', () => {
		const style = document.createElement('style');
		style.textContent = `
			[data-color-scheme] { --editor-text: #5d5753; --editor-link: #2f7ea8; --caret-color: auto; }
			[data-theme-preset=nordic][data-color-scheme=dark] { --editor-text: #d8dee9; --editor-link: #88c0d0; }`;
		document.head.append(style);
		resolve_var_colors();
		const before = document.body.childElementCount;
		const colors = create_theme_probe_port().read_colors(
			'nordic',
			'dark',
			['--editor-text', '--editor-link', '--caret-color', '--background'],
			[['--background', '#102030']]
		);
		expect(Object.fromEntries(colors)).toEqual({
			'--editor-text': '#D8DEE9',
			'--editor-link': '#88C0D0',
			'--caret-color': '#D8DEE9',
			'--background': '#102030'
		});
		expect(document.body.childElementCount).toBe(before);
		// The probe resolves on its own element: the root keeps whatever scheme it has.
		expect(document.documentElement.hasAttribute('data-theme-preset')).toBe(false);
	});

	it('removes its element when reading fails', () => {
		vi.spyOn(window, 'getComputedStyle').mockImplementation(() => {
			throw new Error('detached');
		});
		const before = document.body.childElementCount;
		expect(() => create_theme_probe_port().read_colors('paper', 'light', ['--background'], [])).toThrow('detached');
		expect(document.body.childElementCount).toBe(before);
	});
});
