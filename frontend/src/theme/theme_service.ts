import { error_text } from '$shared/errors';
import { create_logger } from '$shared/logger';
import type { OpStore } from '../core/op_store.svelte';
import { theme_tokens } from './theme_apply';
import {
	DEFAULT_THEME_ID,
	THEME_FIELD_VARIABLES,
	type AppearanceMode,
	type ColorScheme,
	type Theme,
	type ThemeColorField
} from './theme_model';
import type { ColorSchemePort, ThemeProbePort } from './theme_ports';
import { read_stored_themes } from './theme_records';

const log = create_logger('theme_service');

const LOAD_KEY = 'theme.load';

/** Global keys owned by the theme code; a change of either, from another window, reloads the themes. */
export const THEME_SETTING_KEYS = Object.freeze(['user_themes', 'active_theme_id'] as const);

// Older builds stored the scheme inside the theme id.
const LEGACY_THEME_MODES: Readonly<Record<string, ColorScheme>> = Object.freeze({
	'nordic-dark': 'dark',
	'nordic-light': 'light'
});

const PALETTE_VARIABLES = Object.freeze([
	'--palette-1',
	'--palette-2',
	'--palette-3',
	'--palette-4',
	'--palette-5',
	'--palette-6'
]);

/** What the theme service needs of the (serialised) settings port. */
export interface ThemeSettingsPort {
	get_settings(keys: readonly string[]): Promise<Record<string, unknown>>;
	set_settings(entries: Record<string, unknown>): Promise<void>;
}

export interface LoadedThemes {
	user_themes: Theme[];
	active_theme_id: string;
	/** The scheme a legacy theme id stood for, when `appearance_mode` was not stored yet. */
	legacy_mode: ColorScheme | null;
}

export interface ThemesPatch {
	user_themes?: readonly Theme[];
	active_theme_id?: string;
}

export type ThemeSaveResult = { status: 'success' } | { status: 'failed'; error: string };

export function read_active_theme_id(
	value: unknown,
	appearance_mode: unknown
): Pick<LoadedThemes, 'active_theme_id' | 'legacy_mode'> {
	if (typeof value !== 'string' || value === '') return { active_theme_id: DEFAULT_THEME_ID, legacy_mode: null };
	if (!Object.hasOwn(LEGACY_THEME_MODES, value)) return { active_theme_id: value, legacy_mode: null };
	const mode_absent = appearance_mode === undefined || appearance_mode === null;
	return { active_theme_id: DEFAULT_THEME_ID, legacy_mode: mode_absent ? LEGACY_THEME_MODES[value] : null };
}

export class ThemeService {
	readonly #settings: ThemeSettingsPort;
	readonly #color_scheme: ColorSchemePort;
	readonly #probe: ThemeProbePort;
	readonly #op_store: OpStore;
	readonly #now_ms: () => number;

	constructor(
		settings_port: ThemeSettingsPort,
		color_scheme_port: ColorSchemePort,
		theme_probe_port: ThemeProbePort,
		op_store: OpStore,
		now_ms: () => number
	) {
		this.#settings = settings_port;
		this.#color_scheme = color_scheme_port;
		this.#probe = theme_probe_port;
		this.#op_store = op_store;
		this.#now_ms = now_ms;
	}

	current_system_scheme(): ColorScheme {
		return this.#color_scheme.current();
	}

	subscribe_system_scheme(callback: (scheme: ColorScheme) => void): () => void {
		return this.#color_scheme.subscribe(callback);
	}

	/** The theme's own colour of each field, else the colour its token resolves to, else null. */
	resolve_colors(
		theme: Theme,
		scheme: ColorScheme,
		fields: readonly ThemeColorField[]
	): Partial<Record<ThemeColorField, string | null>> {
		const variant = theme[scheme];
		const unset = fields.filter((field) => variant[field] === null);
		const probed = this.#probe.read_colors(
			theme.preset_id,
			scheme,
			unset.map((field) => THEME_FIELD_VARIABLES[field]),
			theme_tokens(variant)
		);
		const colors: Partial<Record<ThemeColorField, string | null>> = {};
		for (const field of fields) colors[field] = variant[field] ?? probed.get(THEME_FIELD_VARIABLES[field]) ?? null;
		return colors;
	}

	/** The palette swatches that resolve, in slot order. */
	read_palette(theme: Theme, scheme: ColorScheme): string[] {
		const probed = this.#probe.read_colors(theme.preset_id, scheme, PALETTE_VARIABLES, theme_tokens(theme[scheme]));
		return PALETTE_VARIABLES.map((name) => probed.get(name) ?? null).filter((color): color is string => color !== null);
	}

	/** Never fails: a failed read gives the built-in themes and "paper". */
	async load_themes(): Promise<LoadedThemes> {
		this.#op_store.start(LOAD_KEY, this.#now_ms());
		let stored: Record<string, unknown>;
		try {
			stored = await this.#settings.get_settings(['user_themes', 'active_theme_id', 'appearance_mode']);
		} catch (failure) {
			const error = error_text(failure);
			log.error('Load themes failed', { error });
			this.#op_store.fail(LOAD_KEY, error);
			return { user_themes: [], active_theme_id: DEFAULT_THEME_ID, legacy_mode: null };
		}
		const record = typeof stored === 'object' && stored !== null ? stored : {};
		const user_themes = read_stored_themes(record.user_themes);
		const active = read_active_theme_id(record.active_theme_id, record.appearance_mode);
		if (active.legacy_mode !== null) {
			const rewrite = await this.forget_legacy_theme(active.legacy_mode);
			// The legacy id stays stored and is recognised again next time.
			if (rewrite.status === 'failed') log.error('Rewriting the legacy theme failed', { error: rewrite.error });
		}
		this.#op_store.succeed(LOAD_KEY);
		return { user_themes, ...active };
	}

	async save_themes(patch: ThemesPatch): Promise<ThemeSaveResult> {
		return this.#write({ ...patch }, 'Save themes failed');
	}

	async forget_legacy_theme(mode: AppearanceMode): Promise<ThemeSaveResult> {
		return this.#write({ active_theme_id: DEFAULT_THEME_ID, appearance_mode: mode }, null);
	}

	async #write(entries: Record<string, unknown>, failure_message: string | null): Promise<ThemeSaveResult> {
		try {
			await this.#settings.set_settings(entries);
			return { status: 'success' };
		} catch (failure) {
			const error = error_text(failure);
			if (failure_message !== null) log.error(failure_message, { error });
			return { status: 'failed', error };
		}
	}
}
