import { beforeEach, describe, expect, it, vi } from 'vitest';
import { reset_page_root } from '../testing/page_root';
import { GLOBAL_SETTING_DEFAULTS } from '../settings/settings_schema';
import { deferred } from '../testing/deferred';
import { THEME_CACHE_KEY } from './theme_cache';

// Both modules hold per page what they know, so every test gets fresh ones (a fresh page).
async function load() {
	vi.resetModules();
	const typography = await import('./typography');
	const families = await import('./font_families');
	return { ...typography, ...families };
}

const root = () => document.documentElement;
const inline = (name: string) => root().style.getPropertyValue(name);
const stored_tokens = () => JSON.parse(localStorage.getItem(THEME_CACHE_KEY) ?? 'null')?.typography?.tokens;

/** An asker that answers from this list, comparing names as fontconfig does. */
function answering(installed: string[]) {
	const lower = installed.map((name) => name.toLowerCase());
	return vi.fn(async (families: string[]) => families.filter((name) => lower.includes(name.toLowerCase())));
}

beforeEach(() => {
	reset_page_root();
	vi.restoreAllMocks();
});

const SANS_GENERICS = 'system-ui, sans-serif';

describe('the applied font stacks', () => {
	it.each([
		['sans', 'Inter', SANS_GENERICS, 'missing: only the generic families stay'],
		['sans', 'DejaVu Sans', `"DejaVu Sans", ${SANS_GENERICS}`, 'installed: first, as before'],
		['sans', 'dejavu SANS', `"dejavu SANS", ${SANS_GENERICS}`, 'names compare ignoring ASCII case'],
		['sans', 'sans-serif', SANS_GENERICS, 'a quoted generic name is a family name, here missing'],
		['sans', 'My "Best" Font', `"My \\"Best\\" Font", ${SANS_GENERICS}`, 'a family with quotes, installed'],
		['sans', 'Odd "Gone\\', SANS_GENERICS, 'a family with quotes, missing'],
		['mono', 'JetBrains Mono', 'Menlo, monospace', 'an installed fallback stays, in its place'],
		['mono', 'DejaVu Sans Mono', '"DejaVu Sans Mono", Menlo, monospace', 'the installed ones, in order']
	] as const)('%s %j applies as %s (%s)', async (kind, family, applied, _why) => {
		const m = await load();
		m.start_font_families(answering(['DejaVu Sans', 'DejaVu Sans Mono', 'Menlo', 'My "Best" Font']), []);
		const settings =
			kind === 'sans'
				? { ...GLOBAL_SETTING_DEFAULTS, font_family_sans: family }
				: { ...GLOBAL_SETTING_DEFAULTS, font_family_mono: family };
		await m.apply_typography(settings);
		expect(inline(`--font-${kind}`)).toBe(applied);
		// The settings' own stack stays whole: the family applies as soon as it is installed.
		expect(inline(`--font-family-${kind}`)).toBe(m.font_stack(family, kind));
		expect(stored_tokens()[`--font-${kind}`]).toBe(applied);
	});

	it('asks once, at the start, for the families of the default stacks; no generic family is asked', async () => {
		const m = await load();
		const ask = answering(['DejaVu Sans']);
		const ahead = m.stack_families(GLOBAL_SETTING_DEFAULTS.font_family_sans, GLOBAL_SETTING_DEFAULTS.font_family_mono);
		expect(ahead).toEqual([
			'Inter',
			'-apple-system',
			'JetBrains Mono',
			'ui-monospace',
			'SFMono-Regular',
			'Menlo',
			'Monaco',
			'Consolas'
		]);
		m.start_font_families(ask, ahead);
		m.start_font_families(answering([]), ['Other']);
		expect(ask).toHaveBeenCalledTimes(1);
		await m.installed_filter(ahead);
		// Known now: the apply is at once, with nothing more asked.
		const applied = m.apply_typography(GLOBAL_SETTING_DEFAULTS);
		expect(inline('--font-sans')).toBe(SANS_GENERICS);
		expect(inline('--font-mono')).toBe('monospace');
		await applied;
		expect(ask).toHaveBeenCalledTimes(1);
	});

	it('waits for a family not asked yet, asking only for it, with the replayed tokens on meanwhile', async () => {
		root().style.setProperty('--font-sans', 'Replayed');
		window.__fennowick_replayed_tokens = { theme: [], typography: ['--font-sans'] };
		const m = await load();
		const answer = deferred<string[]>();
		const ask = vi.fn(async (families: string[]) => (families.includes('Fira Sans') ? answer.promise : []));
		m.start_font_families(ask, m.stack_families('Inter', 'JetBrains Mono'));
		await m.installed_filter(['Inter']);

		const applied = m.apply_typography({ ...GLOBAL_SETTING_DEFAULTS, font_family_sans: 'Fira Sans' });
		await vi.waitFor(() => expect(ask).toHaveBeenLastCalledWith(['Fira Sans']));
		expect(inline('--font-sans')).toBe('Replayed');
		answer.resolve(['Fira Sans']);
		await applied;
		expect(inline('--font-sans')).toBe(`"Fira Sans", ${SANS_GENERICS}`);
	});

	it('a later apply wins over an earlier one still waiting for its families', async () => {
		const m = await load();
		const answer = deferred<string[]>();
		m.start_font_families(
			vi.fn(async (families: string[]) => (families.includes('Fira Sans') ? answer.promise : [])),
			m.stack_families('Inter', 'JetBrains Mono')
		);
		await m.installed_filter(['Inter']);
		const earlier = m.apply_typography({ ...GLOBAL_SETTING_DEFAULTS, font_family_sans: 'Fira Sans' });
		const later = m.apply_typography({ ...GLOBAL_SETTING_DEFAULTS, line_height: 2 });
		answer.resolve(['Fira Sans']);
		await Promise.all([earlier, later]);
		expect(inline('--font-sans')).toBe(SANS_GENERICS);
		expect(inline('--editor-line-height')).toBe('2');
	});

	it('keeps every family when the answer fails, and without a back end to ask', async () => {
		const m = await load();
		m.start_font_families(
			vi.fn(async () => Promise.reject(new Error('no command'))),
			['Inter']
		);
		await m.apply_typography(GLOBAL_SETTING_DEFAULTS);
		expect(inline('--font-sans')).toBe('"Inter", system-ui, -apple-system, sans-serif');

		const fresh = await load();
		const applied = fresh.apply_typography(GLOBAL_SETTING_DEFAULTS);
		expect(inline('--font-mono')).toBe(
			'"JetBrains Mono", ui-monospace, SFMono-Regular, Menlo, Monaco, Consolas, monospace'
		);
		await applied;
	});
});
