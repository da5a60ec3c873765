import { afterEach, describe, expect, it } from 'vitest';
import { reset_page_root } from './testing/page_root';
import page_html from './app.html?raw';

const CACHE_KEY = 'fennowick_active_theme_cache';

function inline_scripts(html: string): string[] {
	return Array.from(html.matchAll(/<script>([\s\S]*?)<\/script>/g), (match) => match[1]);
}

const replay_script = inline_scripts(page_html)[0];

interface ReplayCase {
	name: string;
	cache: unknown;
	system_dark: boolean;
	attributes: Record<string, string | null>;
	style: Record<string, string>;
	theme: string[];
	typography: string[];
}

const root = () => document.documentElement;

function replay(cache: unknown, system_dark: boolean | 'no_match_media') {
	if (cache === undefined) localStorage.removeItem(CACHE_KEY);
	else localStorage.setItem(CACHE_KEY, typeof cache === 'string' ? cache : JSON.stringify(cache));
	if (system_dark === 'no_match_media') {
		delete (window as { matchMedia?: unknown }).matchMedia;
	} else {
		window.matchMedia = ((query: string) => ({
			matches: system_dark && query === '(prefers-color-scheme: dark)',
			media: query
		})) as unknown as typeof window.matchMedia;
	}
	new Function(replay_script)();
}

const light_variant = { background: '#ffffff', tokens: { '--background': '#fff', '--foreground': '#111' } };
const dark_variant = { background: '#101010', tokens: { '--background': '#000' } };

const cases: ReplayCase[] = [
	{
		name: 'no cache and a dark system',
		cache: undefined,
		system_dark: true,
		attributes: { 'data-color-scheme': 'dark', 'data-theme-preset': 'paper' },
		style: { 'color-scheme': 'dark', 'background-color': '' },
		theme: [],
		typography: []
	},
	{
		name: 'mode system on a light system takes the light variant',
		cache: { mode: 'system', preset: 'slate', light: light_variant, dark: dark_variant },
		system_dark: false,
		attributes: { 'data-color-scheme': 'light', 'data-theme-preset': 'slate' },
		style: {
			'color-scheme': 'light',
			'background-color': 'rgb(255, 255, 255)',
			'--background': '#fff',
			'--foreground': '#111'
		},
		theme: ['--background', '--foreground'],
		typography: []
	},
	{
		name: 'mode dark wins over a light system',
		cache: { mode: 'dark', light: light_variant, dark: dark_variant },
		system_dark: false,
		attributes: { 'data-color-scheme': 'dark', 'data-theme-preset': 'paper' },
		style: { 'color-scheme': 'dark', 'background-color': 'rgb(16, 16, 16)', '--background': '#000' },
		theme: ['--background'],
		typography: []
	},
	{
		name: 'mode light wins over a dark system, an empty preset falls back',
		cache: { mode: 'light', preset: '', light: light_variant },
		system_dark: true,
		attributes: { 'data-color-scheme': 'light', 'data-theme-preset': 'paper' },
		style: { 'color-scheme': 'light', '--foreground': '#111' },
		theme: ['--background', '--foreground'],
		typography: []
	},
	{
		name: 'a cache that is not JSON sets nothing',
		cache: '{not json',
		system_dark: true,
		attributes: { 'data-color-scheme': null, 'data-theme-preset': null },
		style: { 'color-scheme': '' },
		theme: [],
		typography: []
	},
	{
		name: 'a variant without background leaves the background alone',
		cache: { mode: 'light', light: { tokens: { '--accent': 'red' } } },
		system_dark: false,
		attributes: { 'data-color-scheme': 'light' },
		style: { 'background-color': '', '--accent': 'red' },
		theme: ['--accent'],
		typography: []
	},
	{
		name: 'typography tokens and attributes',
		cache: {
			typography: {
				tokens: { '--font-sans': 'Inter', '--editor-font-size': '16px' },
				attributes: { 'data-font-smoothing': 'off' }
			}
		},
		system_dark: false,
		attributes: { 'data-color-scheme': 'light', 'data-font-smoothing': 'off' },
		style: { '--font-sans': 'Inter', '--editor-font-size': '16px' },
		theme: [],
		typography: ['--font-sans', '--editor-font-size']
	},
	{
		name: 'a cache of JSON null sets nothing',
		cache: 'null',
		system_dark: false,
		attributes: { 'data-color-scheme': null },
		style: {},
		theme: [],
		typography: []
	}
];

describe('theme replay script', () => {
	afterEach(reset_page_root);

	it('is the first inline script and stands alone', () => {
		expect(inline_scripts(page_html)).toHaveLength(1);
		expect(page_html.indexOf(replay_script)).toBeLessThan(page_html.indexOf('%sveltekit.head%'));
		expect(replay_script).not.toMatch(/\bimport\b|\bexport\b/);
	});

	it.each(cases)('$name', ({ cache, system_dark, attributes, style, theme, typography }) => {
		replay(cache, system_dark);
		for (const [name, value] of Object.entries(attributes)) expect(root().getAttribute(name)).toBe(value);
		for (const [name, value] of Object.entries(style)) expect(root().style.getPropertyValue(name)).toBe(value);
		expect(window.__fennowick_replayed_tokens).toEqual({ theme, typography });
	});

	it('follows the light scheme where matchMedia does not exist', () => {
		replay(undefined, 'no_match_media');
		expect(root().getAttribute('data-color-scheme')).toBe('light');
		expect(window.__fennowick_replayed_tokens).toEqual({ theme: [], typography: [] });
	});

	it('keeps what it set before a failing step', () => {
		const cache = {
			mode: 'dark',
			dark: dark_variant,
			typography: {
				tokens: { '--font-sans': 'Inter' },
				attributes: { 'not an attribute name': 'x', 'data-after': 'y' }
			}
		};
		replay(cache, false);
		expect(root().getAttribute('data-color-scheme')).toBe('dark');
		expect(root().style.getPropertyValue('--font-sans')).toBe('Inter');
		expect(root().hasAttribute('data-after')).toBe(false);
		expect(window.__fennowick_replayed_tokens).toEqual({ theme: ['--background'], typography: ['--font-sans'] });
	});
});

describe('page head', () => {
	it('carries the style nonce marker and the first-paint background', () => {
		expect(page_html).toMatch(/<style nonce="__FENNOWICK_STYLE_NONCE__">[\s\S]*#fbfaf7[\s\S]*<\/style>/);
		expect(page_html.indexOf('<style')).toBeLessThan(page_html.indexOf('<script>'));
	});

	it('holds the kit placeholders inside the contents div', () => {
		expect(page_html).toContain('<body data-sveltekit-preload-data="hover">');
		expect(page_html).toContain('<div style="display: contents">%sveltekit.body%</div>');
	});

	// Dialogs and menus go into the body after it: never directly after the boxless root.
	it('keeps an empty hidden element right after the root', () => {
		const body = new DOMParser().parseFromString(page_html, 'text/html').body;
		const root = body.firstElementChild as HTMLElement;
		expect(root.style.display).toBe('contents');
		const next = root.nextElementSibling as HTMLElement | null;
		expect(next?.hidden).toBe(true);
		expect(next?.childNodes.length).toBe(0);
	});
});
