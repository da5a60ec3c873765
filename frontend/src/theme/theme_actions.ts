import { toast } from 'svelte-sonner';
import { ACTION_IDS } from '../core/action_ids';
import type { ActionRegistry } from '../core/action_registry';
import type { ColorScheme, Theme } from './theme_model';
import {
	copy_theme,
	parse_color_edit,
	parse_color_reset,
	parse_theme_rename,
	replace_theme,
	with_theme_color,
	without_theme_colors
} from './theme_records';
import type { ThemeService, ThemesPatch } from './theme_service';

/** What the theme actions read and change of the settings store. */
export interface ThemeSettingsStore {
	readonly user_themes: readonly Theme[];
	readonly active_theme_id: string;
	readonly all_themes: readonly Theme[];
	readonly active_theme: Theme;
	set_user_themes(themes: Theme[]): void;
	set_active_theme_id(id: string): void;
	set_system_scheme(scheme: ColorScheme): void;
}

export interface ThemeActionsInput {
	registry: ActionRegistry;
	settings_store: ThemeSettingsStore;
	theme_service: Pick<ThemeService, 'save_themes' | 'load_themes'>;
	/** Id of a new custom theme. */
	new_theme_id?: () => string;
}

/** Registered in document windows and in the Settings window. */
export function register_theme_actions({
	registry,
	settings_store: store,
	theme_service,
	new_theme_id = () => crypto.randomUUID()
}: ThemeActionsInput): void {
	// A custom copy that an edit of a built-in theme made and no save has written yet: the save
	// that follows must also write it as the active theme.
	let unsaved_copy_id: string | null = null;

	const editable_active_theme = (): Theme => {
		const active = store.active_theme;
		if (!active.is_builtin) return active;
		const copy = copy_theme(active, new_theme_id(), 'custom', store.all_themes);
		store.set_user_themes([...store.user_themes, copy]);
		store.set_active_theme_id(copy.id);
		unsaved_copy_id = copy.id;
		return copy;
	};

	const put_theme = (theme: Theme) => store.set_user_themes(replace_theme(store.user_themes, theme));

	// A failed save shows what is stored again, then says why.
	const save = async (patch: ThemesPatch, message: string) => {
		const result = await theme_service.save_themes(patch);
		if (result.status === 'success') return;
		const stored = await theme_service.load_themes();
		store.set_user_themes(stored.user_themes);
		store.set_active_theme_id(stored.active_theme_id);
		toast.error(`${message}: ${result.error}`);
	};

	const save_after_edit = (message: string) => {
		const patch: ThemesPatch = { user_themes: [...store.user_themes] };
		if (unsaved_copy_id !== null) {
			unsaved_copy_id = null;
			patch.active_theme_id = store.active_theme_id;
		}
		return save(patch, message);
	};

	const edit_color = (payload: unknown): boolean => {
		const edit = parse_color_edit(payload);
		if (edit === null) return false;
		put_theme(with_theme_color(editable_active_theme(), edit.scheme, edit.field, edit.value));
		return true;
	};

	registry.register({
		id: ACTION_IDS.theme_activate,
		label: 'Activate Theme',
		execute: async (id: unknown) => {
			if (typeof id !== 'string' || id === store.active_theme_id) return;
			if (!store.all_themes.some((theme) => theme.id === id)) return;
			store.set_active_theme_id(id);
			await save({ active_theme_id: id }, 'Could not switch the theme');
		}
	});

	registry.register({
		id: ACTION_IDS.theme_preview_color,
		label: 'Preview Theme Color',
		execute: (edit: unknown) => {
			edit_color(edit);
		}
	});

	registry.register({
		id: ACTION_IDS.theme_set_color,
		label: 'Set Theme Color',
		execute: async (edit: unknown) => {
			if (edit_color(edit)) await save_after_edit('Could not save the color');
		}
	});

	registry.register({
		id: ACTION_IDS.theme_reset_colors,
		label: 'Reset Theme Colors',
		execute: async (payload: unknown) => {
			const reset = parse_color_reset(payload);
			const active = store.active_theme;
			if (reset === null || reset.fields.length === 0 || active.is_builtin) return;
			put_theme(without_theme_colors(active, reset.scheme, reset.fields));
			await save_after_edit('Could not reset the colors');
		}
	});

	registry.register({
		id: ACTION_IDS.theme_rename,
		label: 'Rename Theme',
		execute: async (payload: unknown) => {
			const rename = parse_theme_rename(payload);
			if (rename === null) return;
			const theme = store.user_themes.find((candidate) => candidate.id === rename.id);
			const name = rename.name.trim();
			if (theme === undefined || name === '' || name === theme.name) return;
			put_theme({ ...theme, name });
			await save_after_edit('Could not rename the theme');
		}
	});

	registry.register({
		id: ACTION_IDS.theme_duplicate,
		label: 'Duplicate Theme',
		execute: async (id: unknown) => {
			const source = store.all_themes.find((theme) => theme.id === id);
			if (source === undefined) return;
			const copy = copy_theme(source, new_theme_id(), 'copy', store.all_themes);
			store.set_user_themes([...store.user_themes, copy]);
			store.set_active_theme_id(copy.id);
			unsaved_copy_id = null;
			await save({ user_themes: [...store.user_themes], active_theme_id: copy.id }, 'Could not duplicate the theme');
		}
	});

	registry.register({
		id: ACTION_IDS.theme_delete,
		label: 'Delete Theme',
		execute: async (id: unknown) => {
			const theme = store.user_themes.find((candidate) => candidate.id === id);
			if (theme === undefined) return;
			const was_active = store.active_theme_id === theme.id;
			store.set_user_themes(store.user_themes.filter((candidate) => candidate.id !== theme.id));
			if (unsaved_copy_id === theme.id) unsaved_copy_id = null;
			const patch: ThemesPatch = { user_themes: [...store.user_themes] };
			if (was_active) {
				store.set_active_theme_id(theme.preset_id);
				patch.active_theme_id = theme.preset_id;
			}
			await save(patch, 'Could not delete the theme');
		}
	});

	registry.register({
		id: ACTION_IDS.theme_system_scheme_changed,
		label: 'System Appearance Changed',
		execute: (scheme: unknown) => {
			if (scheme === 'light' || scheme === 'dark') store.set_system_scheme(scheme);
		}
	});
}
