// Custom themes as stored under `user_themes`, and the edits the theme actions make to them.
// Pure: every edit returns new records, so the store sees a new theme on every change.

import { normalize_color } from './color';
import {
	THEME_COLOR_FIELDS,
	empty_theme_variant,
	is_color_field,
	is_preset_id,
	type ColorScheme,
	type Theme,
	type ThemeColorField,
	type ThemeVariant
} from './theme_model';

const is_record = (value: unknown): value is Record<string, unknown> =>
	typeof value === 'object' && value !== null && !Array.isArray(value);

const is_scheme = (value: unknown): value is ColorScheme => value === 'light' || value === 'dark';

function read_stored_variant(value: Record<string, unknown>): ThemeVariant {
	const variant = empty_theme_variant();
	for (const field of THEME_COLOR_FIELDS) {
		const stored = value[field];
		variant[field] = typeof stored === 'string' ? normalize_color(stored) : null;
	}
	return variant;
}

/** One stored custom theme, or null when it does not qualify (it is then dropped). */
export function read_stored_theme(value: unknown): Theme | null {
	if (!is_record(value)) return null;
	const { id, name, description, preset_id, light, dark } = value;
	if (typeof id !== 'string' || id === '' || is_preset_id(id)) return null;
	if (typeof name !== 'string' || name.trim() === '') return null;
	if (!is_record(light) || !is_record(dark)) return null;
	return {
		id,
		name,
		description: typeof description === 'string' ? description : '',
		preset_id: is_preset_id(preset_id) ? preset_id : 'paper',
		is_builtin: false,
		light: read_stored_variant(light),
		dark: read_stored_variant(dark)
	};
}

/** Duplicate ids are kept: the first of them is the one `find_theme` resolves. */
export function read_stored_themes(value: unknown): Theme[] {
	if (!Array.isArray(value)) return [];
	return value.map(read_stored_theme).filter((theme): theme is Theme => theme !== null);
}

/** "Name (word)", then "Name (word 2)", "Name (word 3)" … until no theme has it. */
export function unique_theme_name(base: string, word: string, themes: readonly Theme[]): string {
	const taken = new Set(themes.map((theme) => theme.name));
	let candidate = `${base} (${word})`;
	for (let counter = 2; taken.has(candidate); counter += 1) candidate = `${base} (${word} ${counter})`;
	return candidate;
}

export function copy_theme(theme: Theme, id: string, word: 'custom' | 'copy', themes: readonly Theme[]): Theme {
	return {
		id,
		name: unique_theme_name(theme.name, word, themes),
		description: theme.description,
		preset_id: theme.preset_id,
		is_builtin: false,
		light: { ...theme.light },
		dark: { ...theme.dark }
	};
}

export function with_theme_color(
	theme: Theme,
	scheme: ColorScheme,
	field: ThemeColorField,
	value: string | null
): Theme {
	return { ...theme, [scheme]: { ...theme[scheme], [field]: value } };
}

export function without_theme_colors(theme: Theme, scheme: ColorScheme, fields: readonly ThemeColorField[]): Theme {
	const variant = { ...theme[scheme] };
	for (const field of fields) variant[field] = null;
	return { ...theme, [scheme]: variant };
}

export function replace_theme(themes: readonly Theme[], theme: Theme): Theme[] {
	return themes.map((existing) => (existing.id === theme.id ? theme : existing));
}

export interface ColorEdit {
	scheme: ColorScheme;
	field: ThemeColorField;
	/** Normalised, or null for the preset's own colour. */
	value: string | null;
}

export interface ColorReset {
	scheme: ColorScheme;
	fields: ThemeColorField[];
}

export interface ThemeRename {
	id: string;
	name: string;
}

export function parse_color_edit(payload: unknown): ColorEdit | null {
	if (!is_record(payload) || !is_scheme(payload.scheme) || !is_color_field(payload.field)) return null;
	const { value } = payload;
	if (value === null) return { scheme: payload.scheme, field: payload.field, value: null };
	if (typeof value !== 'string') return null;
	const normalized = normalize_color(value);
	return normalized === null ? null : { scheme: payload.scheme, field: payload.field, value: normalized };
}

export function parse_color_reset(payload: unknown): ColorReset | null {
	if (!is_record(payload) || !is_scheme(payload.scheme) || !Array.isArray(payload.fields)) return null;
	return { scheme: payload.scheme, fields: payload.fields.filter(is_color_field) };
}

export function parse_theme_rename(payload: unknown): ThemeRename | null {
	if (!is_record(payload) || typeof payload.id !== 'string' || typeof payload.name !== 'string') return null;
	return { id: payload.id, name: payload.name };
}
