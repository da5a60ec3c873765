import { SvelteSet } from 'svelte/reactivity';
import {
	closed_change_vault,
	closed_create_folder_dialog,
	closed_delete_folder_dialog,
	closed_delete_note_dialog,
	closed_find_in_file,
	closed_image_paste_dialog,
	closed_move_conflict_dialog,
	closed_omnibar,
	closed_overlay,
	closed_rename_folder_dialog,
	closed_rename_note_dialog,
	closed_tab_close_confirm,
	closed_update_dialog,
	empty_filetree,
	idle_close_window,
	startup_loading
} from './ui_dialogs';
import { DEFAULT_UI_LAYOUT, clamp_sidebar_width, type SidebarView, type UiLayout } from './ui_layout';

export type { SidebarView, UiLayout } from './ui_layout';

/** View state of one document window that no single component owns. */
export class UiStore {
	sidebar_open = $state(DEFAULT_UI_LAYOUT.sidebar_open);
	sidebar_view = $state<SidebarView>(DEFAULT_UI_LAYOUT.sidebar_view);
	sidebar_width = $state(DEFAULT_UI_LAYOUT.sidebar_width);
	readonly ui_layout: UiLayout = $derived({
		sidebar_open: this.sidebar_open,
		sidebar_view: this.sidebar_view,
		sidebar_width: this.sidebar_width
	});
	selected_folder_path = $state('');
	filetree_revealed_note_path = $state('');
	selected_items = $state(new SvelteSet<string>());
	selection_anchor = $state<string | null>(null);
	system_dialog_open = $state(false);
	recent_command_ids = $state<string[]>([]);
	/** Whether the stored list has been read ("loaded"), could not be ("failed"), or not yet. */
	recent_commands_status = $state<'loading' | 'loaded' | 'failed'>('loading');
	window_fullscreen = $state(false);
	startup = $state(startup_loading());
	change_vault = $state(closed_change_vault());
	delete_note_dialog = $state(closed_delete_note_dialog());
	rename_note_dialog = $state(closed_rename_note_dialog());
	create_folder_dialog = $state(closed_create_folder_dialog());
	delete_folder_dialog = $state(closed_delete_folder_dialog());
	rename_folder_dialog = $state(closed_rename_folder_dialog());
	filetree_move_conflict_dialog = $state(closed_move_conflict_dialog());
	omnibar = $state(closed_omnibar());
	find_in_file = $state(closed_find_in_file());
	filetree = $state(empty_filetree());
	filetree_scoped_root_path = $state<string | null>(null);
	image_paste_dialog = $state(closed_image_paste_dialog());
	help_dialog = $state(closed_overlay());
	update_dialog = $state(closed_update_dialog());
	vault_dashboard = $state(closed_overlay());
	tab_close_confirm = $state(closed_tab_close_confirm());
	close_window = $state(idle_close_window());

	toggle_sidebar(): void {
		this.sidebar_open = !this.sidebar_open;
	}

	set_sidebar_view(view: SidebarView): void {
		this.sidebar_view = view;
		this.sidebar_open = true;
	}

	set_sidebar_width(width: number): void {
		this.sidebar_width = clamp_sidebar_width(width);
	}

	apply_ui_layout(layout: UiLayout): void {
		this.sidebar_open = layout.sidebar_open;
		this.sidebar_view = layout.sidebar_view;
		this.sidebar_width = layout.sidebar_width;
	}

	set_selected_folder_path(path: string): void {
		this.selected_folder_path = path;
		this.filetree_revealed_note_path = '';
	}

	clear_selected_items(): void {
		this.selected_items = new SvelteSet();
		this.selection_anchor = null;
	}

	set_single_selected_item(id: string): void {
		this.selected_items = new SvelteSet(id === '' ? [] : [id]);
		this.selection_anchor = id === '' ? null : id;
	}

	toggle_selected_item(id: string): void {
		if (id === '') return;
		if (this.selected_items.has(id)) this.selected_items.delete(id);
		else this.selected_items.add(id);
		this.selection_anchor = id;
	}

	/** Selects the visible rows between the anchor and the id, both included. */
	select_item_range(ordered_ids: readonly string[], id: string): void {
		if (id === '' || ordered_ids.length === 0) return;
		const start = ordered_ids.indexOf(this.selection_anchor ?? id);
		const end = ordered_ids.indexOf(id);
		if (start < 0 || end < 0) {
			this.set_single_selected_item(id);
			return;
		}
		const range = ordered_ids.slice(Math.min(start, end), Math.max(start, end) + 1);
		this.selected_items = new SvelteSet(range.filter((row) => row !== ''));
	}

	set_filetree_revealed_note_path(path: string): void {
		this.filetree_revealed_note_path = path;
	}

	set_filetree_scoped_root_path(path: string | null | undefined): void {
		const trimmed = (path ?? '').trim();
		this.filetree_scoped_root_path = trimmed === '' ? null : trimmed;
	}

	clear_filetree_scope(): void {
		this.filetree_scoped_root_path = null;
	}

	set_system_dialog_open(open: boolean): void {
		this.system_dialog_open = open;
	}

	set_window_fullscreen(fullscreen: boolean): void {
		this.window_fullscreen = fullscreen;
	}

	set_recent_command_ids(ids: string[]): void {
		this.recent_command_ids = ids;
	}

	/** The stored list as read at start-up, or null when it could not be read. */
	load_recent_command_ids(ids: string[] | null): void {
		if (ids === null) {
			this.recent_commands_status = 'failed';
			return;
		}
		this.recent_command_ids = ids;
		this.recent_commands_status = 'loaded';
	}

	add_recent_command(id: string, limit: number): void {
		this.recent_command_ids = [id, ...this.recent_command_ids.filter((other) => other !== id)].slice(0, limit);
	}

	reset_update_dialog(): void {
		this.update_dialog = closed_update_dialog();
	}

	/**
	 * Forgets what belonged to the previous root. The sidebar layout, the start-up, vault-change,
	 * update and close-window states and the full-screen flag outlive the switch.
	 */
	reset_for_new_vault(): void {
		this.selected_folder_path = '';
		this.filetree_revealed_note_path = '';
		this.filetree_scoped_root_path = null;
		this.selection_anchor = null;
		this.selected_items = new SvelteSet();
		this.filetree = empty_filetree();
		this.delete_note_dialog = closed_delete_note_dialog();
		this.rename_note_dialog = closed_rename_note_dialog();
		this.create_folder_dialog = closed_create_folder_dialog();
		this.delete_folder_dialog = closed_delete_folder_dialog();
		this.rename_folder_dialog = closed_rename_folder_dialog();
		this.omnibar = closed_omnibar();
		this.find_in_file = closed_find_in_file();
		this.image_paste_dialog = closed_image_paste_dialog();
		this.filetree_move_conflict_dialog = closed_move_conflict_dialog();
		this.help_dialog = closed_overlay();
		this.vault_dashboard = closed_overlay();
		this.tab_close_confirm = closed_tab_close_confirm();
	}
}
