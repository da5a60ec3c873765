import { ACTION_IDS } from '../core/action_ids';
import type { ModuleContext } from './app_types';
import { parse_sidebar_view, type SidebarView } from '../core/ui_layout';

export function register_ui_actions({ registry, stores, services }: ModuleContext<'ui', 'vault'>): void {
	const ui = stores.ui;
	// Each time the counts come into view they are read again; failures show in the dashboard.
	const refresh_stats = () => void services.vault.refresh_dashboard_stats();

	/** Hides the sidebar when it already shows the view, else shows that view. */
	const toggle_view = (view: SidebarView) => {
		if (ui.sidebar_open && ui.sidebar_view === view) {
			ui.sidebar_open = false;
			return;
		}
		ui.set_sidebar_view(view);
		if (view === 'dashboard') refresh_stats();
	};

	registry.register({
		id: ACTION_IDS.ui_toggle_sidebar,
		label: 'Toggle Sidebar',
		execute: () => ui.toggle_sidebar()
	});
	registry.register({
		id: ACTION_IDS.ui_select_folder,
		label: 'Select Folder',
		execute: (path) => {
			if (typeof path === 'string') ui.set_selected_folder_path(path);
		}
	});
	registry.register({
		id: ACTION_IDS.ui_toggle_sidebar_view,
		label: 'Toggle Sidebar View',
		execute: (name) => {
			const view = parse_sidebar_view(name);
			if (view !== null) toggle_view(view);
		}
	});
	registry.register({
		id: ACTION_IDS.ui_toggle_outline,
		label: 'Toggle Document Outline',
		execute: () => toggle_view('outline')
	});
	registry.register({
		id: ACTION_IDS.ui_set_sidebar_width,
		label: 'Set Sidebar Width',
		execute: (width) => {
			if (typeof width === 'number') ui.set_sidebar_width(width);
		}
	});
	registry.register({
		id: ACTION_IDS.ui_set_window_fullscreen,
		label: 'Set Window Fullscreen',
		execute: (fullscreen) => {
			if (typeof fullscreen === 'boolean') ui.set_window_fullscreen(fullscreen);
		}
	});
	registry.register({
		id: ACTION_IDS.ui_open_vault_dashboard,
		label: 'Open Vault Dashboard',
		execute: () => {
			ui.vault_dashboard = { open: true };
			refresh_stats();
		}
	});
	registry.register({
		id: ACTION_IDS.ui_close_vault_dashboard,
		label: 'Close Vault Dashboard',
		execute: () => {
			ui.vault_dashboard = { open: false };
		}
	});
}
