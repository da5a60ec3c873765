import { beforeEach, describe, expect, it, vi } from 'vitest';
import { reset_page_root } from '../testing/page_root';
import { GLOBAL_SETTING_DEFAULTS } from '../settings/settings_schema';
import { THEME_CACHE_KEY } from './theme_cache';

// The apply remembers per page what it set, so every test gets a fresh module (a fresh page).
async function load() {
	vi.resetModules();
	return import('./typography');
}

const root = () => document.documentElement;
const inline = (name: string) => root().style.getPropertyValue(name);
const stored_cache = () => JSON.parse(localStorage.getItem(THEME_CACHE_KEY) ?? 'null');

beforeEach(() => {
	reset_page_root();
	vi.restoreAllMocks();
});

describe('typography tokens', () => {
	it('turns the default settings into the stylesheet values', async () => {
		const { typography_tokens, typography_attributes } = await load();
		expect(Object.fromEntries(typography_tokens(GLOBAL_SETTING_DEFAULTS))).toEqual({
			'--font-family-sans': '"Inter", system-ui, -apple-system, sans-serif',
			'--font-family-mono': '"JetBrains Mono", ui-monospace, SFMono-Regular, Menlo, Monaco, Consolas, monospace',
			'--font-sans': '"Inter", system-ui, -apple-system, sans-serif',
			'--font-mono': '"JetBrains Mono", ui-monospace, SFMono-Regular, Menlo, Monaco, Consolas, monospace',
			'--editor-font-size': '1rem',
			'--editor-line-height': '1.75',
			'--editor-spacing': '1.5rem',
			'--editor-paragraph-spacing': '1.5rem',
			'--editor-heading-weight': '500',
			'--editor-bold-weight': '600',
			'--editor-heading-1': '1.75em',
			'--editor-heading-2': '1.1875em',
			'--editor-heading-3': '1.125em',
			'--editor-heading-4': '1.0625em',
			'--editor-heading-5': '1em',
			'--editor-heading-6': '0.875em',
			'--editor-padding-x': '2rem',
			'--editor-padding-y': '3rem',
			'--editor-code-radius': 'calc(var(--radius) * 0.75)',
			'--editor-table-cell-padding': '0.65'
		});
		expect(typography_attributes(GLOBAL_SETTING_DEFAULTS)).toEqual([
			['data-bold-style', 'default'],
			['data-blockquote-style', 'default'],
			['data-code-block-style', 'default']
		]);
	});

	it.each([
		[{ bold_style: 'heavier' }, '--editor-bold-weight', '700'],
		[{ bold_style: 'color-accent' }, '--editor-bold-weight', '600'],
		[{ content_spacing: 'compact' }, '--editor-spacing', '1rem'],
		[{ content_spacing: 'spacious' }, '--editor-spacing', '2rem'],
		[{ font_size: 0.9375 }, '--editor-font-size', '0.9375rem']
	] as const)('%j sets %s to %s', async (change, name, value) => {
		const { typography_tokens } = await load();
		const tokens = new Map(typography_tokens({ ...GLOBAL_SETTING_DEFAULTS, ...change }));
		expect(tokens.get(name)).toBe(value);
	});

	it.each([
		['Inter', '"Inter"'],
		['Source Sans 3', '"Source Sans 3"'],
		['My "Best" Font', '"My \\"Best\\" Font"'],
		['Back\\slash', '"Back\\\\slash"'],
		['Two\nLines', '"Two\\a Lines"'],
		['"; color: red', '"\\"; color: red"']
	])('font_stack quotes %j as %s', async (family, quoted) => {
		const { font_stack } = await load();
		expect(font_stack(family, 'mono')).toBe(
			`${quoted}, ui-monospace, SFMono-Regular, Menlo, Monaco, Consolas, monospace`
		);
	});

	it('gives a family with quotes a stack the page accepts whole', async () => {
		const { font_stack } = await load();
		const probe = document.createElement('div');
		probe.style.setProperty('font-family', font_stack('Odd "Name\\', 'sans'));
		expect(probe.style.getPropertyValue('font-family')).not.toBe('');
	});
});

describe('apply_typography', () => {
	it('sets tokens and attributes, takes over the replayed names and caches beside the theme', async () => {
		root().style.setProperty('--editor-max-width', '10ch');
		root().style.setProperty('--font-sans', 'Serif');
		window.__fennowick_replayed_tokens = { theme: ['--background'], typography: ['--editor-max-width', '--font-sans'] };
		localStorage.setItem(THEME_CACHE_KEY, JSON.stringify({ preset: 'nordic', mode: 'dark' }));
		const { apply_typography } = await load();
		apply_typography({ ...GLOBAL_SETTING_DEFAULTS, bold_style: 'heavier' });

		expect(inline('--editor-max-width')).toBe('');
		expect(inline('--font-sans')).toBe('"Inter", system-ui, -apple-system, sans-serif');
		expect(root().getAttribute('data-bold-style')).toBe('heavier');
		expect(window.__fennowick_replayed_tokens).toEqual({ theme: ['--background'], typography: [] });
		const cache = stored_cache();
		expect(cache).toMatchObject({ preset: 'nordic', mode: 'dark' });
		expect(cache.typography.attributes).toEqual({
			'data-bold-style': 'heavier',
			'data-blockquote-style': 'default',
			'data-code-block-style': 'default'
		});
		expect(Object.keys(cache.typography.tokens)).toHaveLength(20);
		expect(cache.typography.tokens['--editor-bold-weight']).toBe('700');
	});

	it('caches once per page, then only on a change, and never with the cache off', async () => {
		const { apply_typography } = await load();
		const writes = vi.spyOn(Storage.prototype, 'setItem');
		apply_typography(GLOBAL_SETTING_DEFAULTS, false);
		expect(writes).not.toHaveBeenCalled();
		apply_typography(GLOBAL_SETTING_DEFAULTS);
		apply_typography(GLOBAL_SETTING_DEFAULTS);
		expect(writes).toHaveBeenCalledTimes(1);
		apply_typography({ ...GLOBAL_SETTING_DEFAULTS, line_height: 2 });
		expect(writes).toHaveBeenCalledTimes(2);
		expect(inline('--editor-line-height')).toBe('2');
	});

	it('sets the editor column limit', async () => {
		const { apply_editor_width } = await load();
		apply_editor_width(120);
		expect(inline('--editor-column-limit')).toBe('120ch');
	});
});
