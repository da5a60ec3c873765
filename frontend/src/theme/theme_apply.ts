// Applies a theme to the page: the preset and scheme attributes pick the stylesheet's rules, the
// theme's own colours go on the root as inline custom properties, which win over those rules.

import { format_hex, parse_color, pick_on_color, rgb_to_oklch, trimmed_decimal } from './color';
import { apply_root_attributes, apply_style_properties, page_root, type StyleEntry } from './root_apply';
import { merge_theme_cache, take_replayed_tokens, type CachedThemeVariant } from './theme_cache';
import {
	THEME_COLOR_FIELDS,
	THEME_FIELD_VARIABLES,
	clamp_glass_blur,
	type AppearanceMode,
	type ColorScheme,
	type Theme,
	type ThemeVariant
} from './theme_model';

/** The three accent channels and the text colour on the accent; nothing for a text that is no colour. */
export function accent_tokens(color: string): StyleEntry[] {
	const rgba = parse_color(color);
	if (rgba === null) return [];
	const { l, c, h } = rgb_to_oklch(rgba);
	return [
		['--accent-lightness', trimmed_decimal(l, 4)],
		['--accent-chroma', trimmed_decimal(c, 4)],
		['--accent-hue', trimmed_decimal(h, 2)],
		['--primary-foreground', format_hex(pick_on_color(rgba))]
	];
}

/** The overrides of a variant, in field order, for the fields that hold a colour. */
export function theme_tokens(variant: ThemeVariant): StyleEntry[] {
	const entries: StyleEntry[] = [];
	for (const field of THEME_COLOR_FIELDS) {
		const value = variant[field];
		if (value === null) continue;
		if (field === 'accent_color') entries.push(...accent_tokens(value));
		else entries.push([THEME_FIELD_VARIABLES[field], value]);
	}
	return entries;
}

// One page has one root: what the last apply set, so the next can remove what it no longer sets.
let applied_theme_names: string[] = [];
let applied_background: string | null = null;
// What this page last wrote to the cache, as JSON text; null until it has written.
let written_theme_cache: string | null = null;

function follow_background(root: HTMLElement): string | null {
	const background = getComputedStyle(root).getPropertyValue('--background').trim();
	// Without the stylesheet there is nothing to follow; the replayed background then stays.
	if (background === '') return null;
	// Browsers read inline colours back as rgb(), so compare with what was written instead.
	if (background !== applied_background || root.style.backgroundColor === '') {
		root.style.backgroundColor = background;
		applied_background = background;
	}
	return background;
}

function cached_variant(variant: ThemeVariant, background: string | null): CachedThemeVariant {
	return { background, tokens: Object.fromEntries(theme_tokens(variant)) };
}

/**
 * `cache_mode` is the appearance mode to cache for the next window's first paint, or null for
 * pages that must not touch the cache (the Settings window, the PDF render page).
 */
export function apply_theme(theme: Theme, scheme: ColorScheme, cache_mode: AppearanceMode | null): void {
	const root = page_root();
	if (root === null) return;
	const previous = [...applied_theme_names, ...take_replayed_tokens('theme')];
	const entries = theme_tokens(theme[scheme]);
	const attributes_changed = apply_root_attributes(root, [
		['data-theme-preset', theme.preset_id],
		['data-color-scheme', scheme]
	]);
	const properties_changed = apply_style_properties(root, previous, [['color-scheme', scheme], ...entries]);
	applied_theme_names = entries.map(([name]) => name);
	const background = follow_background(root);

	if (cache_mode === null) return;
	const other: ColorScheme = scheme === 'light' ? 'dark' : 'light';
	const patch = {
		preset: theme.preset_id,
		mode: cache_mode,
		[scheme]: cached_variant(theme[scheme], background),
		[other]: cached_variant(theme[other], theme[other].background_color)
	};
	// The root alone can stay the same while the cache goes stale: "system" to "dark" on a dark
	// system, or a colour of the scheme not shown.
	const text = JSON.stringify(patch);
	if (!attributes_changed && !properties_changed && text === written_theme_cache) return;
	merge_theme_cache(patch);
	written_theme_cache = text;
}

export function apply_glass_blur(pixels: unknown): void {
	const root = page_root();
	if (root === null) return;
	const blur = clamp_glass_blur(pixels);
	apply_style_properties(root, [], [['--glass-blur', `${blur}px`]]);
	apply_root_attributes(root, [['data-glass', blur > 0 ? 'on' : 'off']]);
}
