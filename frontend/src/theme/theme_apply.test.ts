import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { reset_page_root } from '../testing/page_root';
import page_html from '../app.html?raw';
import { THEME_CACHE_KEY } from './theme_cache';
import { THEME_PRESETS, empty_theme_variant, type Theme, type ThemeVariant } from './theme_model';

// The apply remembers per page what it set, so every test gets a fresh module (a fresh page).
async function load() {
	vi.resetModules();
	return import('./theme_apply');
}

const root = () => document.documentElement;
const inline = (name: string) => root().style.getPropertyValue(name);
const stored_cache = () => JSON.parse(localStorage.getItem(THEME_CACHE_KEY) ?? 'null');

const [obsidian, solarized, nordic] = THEME_PRESETS;

function custom(preset: Theme, light: Partial<ThemeVariant>, dark: Partial<ThemeVariant> = {}): Theme {
	return {
		...preset,
		id: 'custom-1',
		name: `${preset.name} (custom)`,
		is_builtin: false,
		light: { ...empty_theme_variant(), ...light },
		dark: { ...empty_theme_variant(), ...dark }
	};
}

// Enough of the token layer for the background to follow the preset and scheme.
const TOKENS_CSS = `
:root, [data-color-scheme] { --background: #fbfaf7; }
[data-color-scheme=dark] { --background: #14110e; }
[data-theme-preset=nordic][data-color-scheme=dark] { --background: #2e3440; }
`;

let style_element: HTMLStyleElement;

beforeEach(() => {
	reset_page_root();
	style_element = document.createElement('style');
	style_element.textContent = TOKENS_CSS;
	document.head.append(style_element);
});

afterEach(() => {
	style_element.remove();
	vi.restoreAllMocks();
});

describe('accent_tokens', () => {
	it.each([
		['#7C3AED', '0.5413', '0.2466', '293.01', '#FFFFFF'],
		['#8b5cf6', '0.6056', '0.2189', '292.72', '#FFFFFF'],
		['#17736d', '0.5037', '0.0813', '188.19', '#FFFFFF'],
		['#2AA198', '0.6437', '0.1019', '187.38', '#0A0A0A'],
		['#46668f', '0.5036', '0.0758', '255.05', '#FFFFFF'],
		['#88c0d0', '0.7746', '0.0622', '217.47', '#0A0A0A']
	])('%s gives the channels of its preset', async (color, lightness, chroma, hue, on_accent) => {
		const { accent_tokens } = await load();
		expect(accent_tokens(color)).toEqual([
			['--accent-lightness', lightness],
			['--accent-chroma', chroma],
			['--accent-hue', hue],
			['--primary-foreground', on_accent]
		]);
	});

	it('drops trailing zeros and gives nothing for a text that is no colour', async () => {
		const { accent_tokens } = await load();
		expect(accent_tokens('#FFFFFF')).toEqual([
			['--accent-lightness', '1'],
			['--accent-chroma', '0'],
			['--accent-hue', '0'],
			['--primary-foreground', '#0A0A0A']
		]);
		expect(accent_tokens('violet')).toEqual([]);
	});

	it('puts the accent channels where the accent field stands among the overrides', async () => {
		const { theme_tokens } = await load();
		const variant = {
			...empty_theme_variant(),
			link_color: '#112233',
			accent_color: '#7C3AED',
			background_color: '#FFFFFF'
		};
		expect(theme_tokens(variant).map(([name]) => name)).toEqual([
			'--accent-lightness',
			'--accent-chroma',
			'--accent-hue',
			'--primary-foreground',
			'--background',
			'--editor-link'
		]);
	});
});

describe('apply_theme', () => {
	it('sets the preset, the scheme and the overrides, and the page background follows', async () => {
		const { apply_theme } = await load();
		apply_theme(custom(nordic, {}, { link_color: '#88C0D0' }), 'dark', null);
		expect(root().getAttribute('data-theme-preset')).toBe('nordic');
		expect(root().getAttribute('data-color-scheme')).toBe('dark');
		expect(inline('color-scheme')).toBe('dark');
		expect(inline('--editor-link')).toBe('#88C0D0');
		expect(root().style.backgroundColor).toBe('rgb(46, 52, 64)');

		apply_theme(custom(nordic, { background_color: '#112233' }), 'light', null);
		expect(inline('--background')).toBe('#112233');
		expect(inline('--editor-link')).toBe('');
		expect(root().style.backgroundColor).toBe('rgb(17, 34, 51)');
	});

	it('removes the overrides of the previous theme that the next one does not set', async () => {
		const { apply_theme } = await load();
		apply_theme(custom(obsidian, { link_color: '#FF0000', accent_color: '#2AA198' }), 'light', null);
		expect(inline('--accent-hue')).toBe('187.38');
		apply_theme(solarized, 'light', null);
		for (const name of ['--editor-link', '--accent-hue', '--accent-lightness', '--primary-foreground']) {
			expect(inline(name)).toBe('');
		}
		expect(root().getAttribute('data-theme-preset')).toBe('solarized');
	});

	it('takes over the tokens the first-paint replay set and removes those it does not set again', async () => {
		root().style.setProperty('--editor-link', '#123456');
		root().style.setProperty('--background', '#654321');
		root().style.setProperty('--font-sans', 'Serif');
		window.__fennowick_replayed_tokens = { theme: ['--editor-link', '--background'], typography: ['--font-sans'] };
		const { apply_theme } = await load();
		apply_theme(custom(obsidian, { background_color: '#FEFEFE' }), 'light', null);
		expect(inline('--editor-link')).toBe('');
		expect(inline('--background')).toBe('#FEFEFE');
		// The typography list is the typography apply's to take.
		expect(window.__fennowick_replayed_tokens).toEqual({ theme: [], typography: ['--font-sans'] });
		expect(inline('--font-sans')).toBe('Serif');
	});

	it('writes the cache once per page and then only when the root changes', async () => {
		const { apply_theme } = await load();
		const writes = vi.spyOn(Storage.prototype, 'setItem');
		// As the replay would have left the root: nothing to change, but this page has not cached yet.
		root().setAttribute('data-theme-preset', 'paper');
		root().setAttribute('data-color-scheme', 'light');
		root().style.setProperty('color-scheme', 'light');
		const paper = THEME_PRESETS[3];
		apply_theme(paper, 'light', 'system');
		apply_theme(paper, 'light', 'system');
		expect(writes).toHaveBeenCalledTimes(1);
		apply_theme(paper, 'dark', 'dark');
		expect(writes).toHaveBeenCalledTimes(2);
		expect(stored_cache()).toMatchObject({ mode: 'dark', preset: 'paper' });
	});

	it('rewrites the cache when the mode or the other scheme changes while the root stays', async () => {
		const { apply_theme } = await load();
		const writes = vi.spyOn(Storage.prototype, 'setItem');
		const paper = THEME_PRESETS[3];
		apply_theme(paper, 'dark', 'system');
		expect(stored_cache()).toMatchObject({ mode: 'system' });
		// "system" to "dark" on a dark system: the root is as it was.
		apply_theme(paper, 'dark', 'dark');
		expect(stored_cache()).toMatchObject({ mode: 'dark' });
		const edited = custom(paper, { link_color: '#123456' });
		apply_theme(edited, 'dark', 'dark');
		expect(stored_cache().light.tokens).toEqual({ '--editor-link': '#123456' });
		apply_theme(edited, 'dark', 'dark');
		expect(writes).toHaveBeenCalledTimes(3);
	});

	it('caches both variants and keeps the other writers\u2019 keys', async () => {
		localStorage.setItem(
			THEME_CACHE_KEY,
			JSON.stringify({ typography: { tokens: { '--font-sans': 'X' }, attributes: {} } })
		);
		const { apply_theme } = await load();
		const theme = custom(nordic, { accent_color: '#46668F', background_color: '#ECEFF4' }, { link_color: '#88C0D0' });
		apply_theme(theme, 'dark', 'system');
		expect(stored_cache()).toEqual({
			typography: { tokens: { '--font-sans': 'X' }, attributes: {} },
			preset: 'nordic',
			mode: 'system',
			dark: { background: '#2e3440', tokens: { '--editor-link': '#88C0D0' } },
			light: {
				background: '#ECEFF4',
				tokens: {
					'--accent-lightness': '0.5036',
					'--accent-chroma': '0.0758',
					'--accent-hue': '255.05',
					'--primary-foreground': '#FFFFFF',
					'--background': '#ECEFF4'
				}
			}
		});
	});

	it('never touches the cache without a cache mode', async () => {
		const { apply_theme } = await load();
		apply_theme(obsidian, 'dark', null);
		apply_theme(nordic, 'light', null);
		expect(localStorage.getItem(THEME_CACHE_KEY)).toBeNull();
	});

	it('leaves a cache the next page replays into the same root', async () => {
		const { apply_theme } = await load();
		const theme = custom(obsidian, { link_color: '#111111' }, { link_color: '#EEEEEE', caret_color: '#FF8800' });
		apply_theme(theme, 'dark', 'dark');
		const applied = {
			attributes: [root().getAttribute('data-theme-preset'), root().getAttribute('data-color-scheme')]
		};
		const cache = localStorage.getItem(THEME_CACHE_KEY);

		reset_page_root();
		localStorage.setItem(THEME_CACHE_KEY, cache ?? '');
		window.matchMedia = (() => ({ matches: false })) as unknown as typeof window.matchMedia;
		const replay = /<script>([\s\S]*?)<\/script>/.exec(page_html)?.[1] ?? '';
		new Function(replay)();
		expect([root().getAttribute('data-theme-preset'), root().getAttribute('data-color-scheme')]).toEqual(
			applied.attributes
		);
		expect(inline('--editor-link')).toBe('#EEEEEE');
		expect(inline('--caret-color')).toBe('#FF8800');
		expect(root().style.backgroundColor).toBe('rgb(20, 17, 14)');
		expect(window.__fennowick_replayed_tokens).toEqual({ theme: ['--editor-link', '--caret-color'], typography: [] });
	});

	it('does not fail when storage refuses the write', async () => {
		const { apply_theme } = await load();
		vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
			throw new DOMException('full', 'QuotaExceededError');
		});
		expect(() => apply_theme(obsidian, 'dark', 'dark')).not.toThrow();
		expect(root().getAttribute('data-theme-preset')).toBe('obsidian');
	});
});

describe('apply_glass_blur', () => {
	it.each([
		[24, '24px', 'on'],
		[0, '0px', 'off'],
		[41, '40px', 'on'],
		[Number.NaN, '24px', 'on']
	])('%s gives %s with the glass %s', async (pixels, blur, glass) => {
		const { apply_glass_blur } = await load();
		apply_glass_blur(pixels);
		expect(inline('--glass-blur')).toBe(blur);
		expect(root().getAttribute('data-glass')).toBe(glass);
	});
});
