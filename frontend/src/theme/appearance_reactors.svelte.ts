// The reactors that keep the page in step with the settings: theme, glass, typography, width.
import { ACTION_IDS } from '../core/action_ids';
import type { ActionRegistry } from '../core/action_registry';
import type { StopReactor } from '../core/reactor';
import { apply_glass_blur, apply_theme } from './theme_apply';
import { shown_glass_blur, type AppearanceMode, type ColorScheme, type Theme } from './theme_model';
import type { ThemeService } from './theme_service';
import { apply_editor_width, apply_typography, type TypographySettings } from './typography';

export interface ThemeApplyStore {
	readonly loaded: boolean;
	readonly active_theme: Theme;
	readonly effective_scheme: ColorScheme;
	readonly appearance_mode: AppearanceMode;
}

export interface ThemeApplyReactorInput {
	settings_store: ThemeApplyStore;
	/** Document windows cache for the next window's first paint; the Settings window does not. */
	cache: boolean;
	/**
	 * Gives the shell's own widgets the page's scheme, or null while the page follows the
	 * system's (the shell's choice is what the system scheme then reads).
	 */
	set_shell_theme?: (scheme: ColorScheme | null) => void;
}

/** Until the settings are loaded, the replayed colours of the last window stay on the page. */
export function theme_apply_reactor({ settings_store, cache, set_shell_theme }: ThemeApplyReactorInput): StopReactor {
	let told: ColorScheme | null | undefined;
	return $effect.root(() => {
		$effect(() => {
			if (!settings_store.loaded) return;
			const mode = settings_store.appearance_mode;
			const scheme = settings_store.effective_scheme;
			apply_theme(settings_store.active_theme, scheme, cache ? mode : null);
			const shell_theme = mode === 'system' ? null : scheme;
			if (set_shell_theme === undefined || shell_theme === told) return;
			told = shell_theme;
			set_shell_theme(shell_theme);
		});
	});
}

export interface SystemSchemeReactorInput {
	theme_service: Pick<ThemeService, 'subscribe_system_scheme'>;
	action_registry: ActionRegistry;
}

export function system_scheme_reactor({ theme_service, action_registry }: SystemSchemeReactorInput): StopReactor {
	return theme_service.subscribe_system_scheme((scheme) => {
		void action_registry.execute(ACTION_IDS.theme_system_scheme_changed, scheme);
	});
}

export interface GlassBlurReactorInput {
	settings_store: {
		readonly global: { readonly glass_blur_px: number };
		readonly chosen_global_keys: ReadonlySet<string>;
	};
	/** Whether this window's web view composites on the CPU; the shell says. */
	software_compositing: boolean;
}

/** Runs before the settings load too: the store then holds the default blur. */
export function glass_blur_reactor({ settings_store, software_compositing }: GlassBlurReactorInput): StopReactor {
	return $effect.root(() => {
		$effect(() => {
			const chosen = settings_store.chosen_global_keys.has('glass_blur_px');
			apply_glass_blur(shown_glass_blur(settings_store.global.glass_blur_px, chosen, software_compositing));
		});
	});
}

export interface TypographyApplyReactorInput {
	settings_store: { readonly loaded: boolean; readonly global: TypographySettings };
	/** Document windows cache for the next window's first paint; the Settings window does not. */
	cache: boolean;
}

export function typography_apply_reactor({ settings_store, cache }: TypographyApplyReactorInput): StopReactor {
	return $effect.root(() => {
		$effect(() => {
			if (!settings_store.loaded) return;
			void apply_typography(settings_store.global, cache);
		});
	});
}

export interface EditorWidthReactorInput {
	settings_store: { readonly global: { readonly editor_max_width_ch: number } };
}

/** Document windows only; the width is not cached, so the first frame shows the stylesheet's 85ch. */
export function editor_width_reactor({ settings_store }: EditorWidthReactorInput): StopReactor {
	return $effect.root(() => {
		$effect(() => {
			apply_editor_width(settings_store.global.editor_max_width_ch);
		});
	});
}
