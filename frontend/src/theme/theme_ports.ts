// The two page-side ports the theme code needs: the system colour scheme, and a probe that asks
// the stylesheet what colour a token resolves to for a preset, a scheme and a theme's overrides.

import { normalize_color } from './color';
import type { StyleEntry } from './root_apply';
import type { ColorScheme, ThemePresetId } from './theme_model';

const DARK_QUERY = '(prefers-color-scheme: dark)';

export interface ColorSchemePort {
	current(): ColorScheme;
	/** Calls back on every change of the system scheme; returns the unsubscribe function. */
	subscribe(callback: (scheme: ColorScheme) => void): () => void;
}

export interface ThemeProbePort {
	/** Each name to the hex colour it resolves to, or null when it resolves to no colour. */
	read_colors(
		preset_id: ThemePresetId,
		scheme: ColorScheme,
		names: readonly string[],
		overrides: readonly StyleEntry[]
	): Map<string, string | null>;
}

function dark_query(): MediaQueryList | null {
	if (typeof window === 'undefined' || typeof window.matchMedia !== 'function') return null;
	return window.matchMedia(DARK_QUERY);
}

export function create_color_scheme_port(): ColorSchemePort {
	return {
		current: () => (dark_query()?.matches ? 'dark' : 'light'),
		subscribe: (callback) => {
			const query = dark_query();
			if (query === null) return () => {};
			const listener = (event: MediaQueryListEvent) => callback(event.matches ? 'dark' : 'light');
			query.addEventListener('change', listener);
			return () => query.removeEventListener('change', listener);
		}
	};
}

export function create_theme_probe_port(): ThemeProbePort {
	return {
		read_colors: (preset_id, scheme, names, overrides) => {
			const colors = new Map<string, string | null>();
			if (typeof document === 'undefined' || document.body === null) return colors;
			const probe = document.createElement('div');
			probe.hidden = true;
			probe.setAttribute('aria-hidden', 'true');
			probe.setAttribute('data-theme-preset', preset_id);
			probe.setAttribute('data-color-scheme', scheme);
			for (const [name, value] of overrides) probe.style.setProperty(name, value);
			// A token that is no colour (inherit, auto) then reads as the editor text colour.
			probe.style.color = 'var(--editor-text)';
			const sample = probe.appendChild(document.createElement('span'));
			document.body.appendChild(probe);
			try {
				for (const name of names) {
					sample.style.color = `var(${name})`;
					colors.set(name, normalize_color(getComputedStyle(sample).color));
				}
			} finally {
				probe.remove();
			}
			return colors;
		}
	};
}
