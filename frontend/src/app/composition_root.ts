import { ActionRegistry } from '../core/action_registry';
import type { MountConfig } from '../core/mount_config';
import { register_action_modules } from './action_modules';
import type { DocumentWindowPorts } from './ports';
import { start_document_window_reactors } from './reactor_sets';
import { create_stores, type Stores } from './stores';
import { create_document_window_services } from './window_services';

export interface AppRecord {
	stores: Stores;
	action_registry: ActionRegistry;
	/** For the few controls that copy on their own: a tree row's path. */
	copy_text: (text: string) => Promise<void>;
	/**
	 * For the tab strip: the keyboard leaves the pane at the press on another tab, not at the click
	 * after it, so a key pressed in between waits for the switch; `release_tab_press` gives it back
	 * when no click showed the tab (a drag, a release elsewhere).
	 */
	hold_keys_for_tab: (tab_id: string) => void;
	release_tab_press: () => void;
	/** Called once, when the page goes away. */
	destroy: () => void;
}

export interface DocumentWindowAppInput {
	ports: DocumentWindowPorts;
	now_ms?: () => number;
	default_mount_config: MountConfig;
}

/**
 * Builds one document window's whole object graph: stores, registry, services, the action
 * modules, then the reactors. Nothing here talks to the back end except what a reactor does when
 * it starts; the window's start-up work is `app.mounted`.
 */
export function create_document_window_app({
	ports,
	now_ms = () => Date.now(),
	default_mount_config
}: DocumentWindowAppInput): AppRecord {
	const stores = create_stores();
	const registry = new ActionRegistry();
	const services = create_document_window_services({ ports, stores, registry, now_ms });
	stores.settings.set_system_scheme(services.theme.current_system_scheme());

	register_action_modules({ registry, stores, services, default_mount_config });

	const stop_reactors = start_document_window_reactors({
		ui_store: stores.ui,
		settings_store: stores.settings,
		op_store: stores.op,
		vault_store: stores.vault,
		tab_store: stores.tab,
		editor_store: stores.editor,
		editor_service: services.editor,
		editor_port: ports.editor,
		outline_service: services.outline,
		recent_files_service: services.recent_files,
		search_service: services.search,
		search_store: stores.search,
		note_service: services.note,
		tab_service: services.tab,
		session_service: services.session,
		conflict_toast: services.conflict_toast,
		now_ms,
		notes_store: stores.notes,
		vault_service: services.vault,
		watcher_service: services.watcher,
		documents: services.documents,
		settings_service: services.settings,
		theme_service: services.theme,
		workspace_service: services.workspace,
		action_registry: registry
	});

	return {
		stores,
		action_registry: registry,
		copy_text: (text) => services.clipboard.copy_text(text),
		hold_keys_for_tab: (tab_id) => {
			const tab = stores.tab.find_tab_by_path(tab_id);
			if (tab !== null && stores.tab.active_tab_id !== tab_id) services.editor.hold_keys();
		},
		release_tab_press: () => services.editor.release_keys(),
		destroy: () => {
			stop_reactors();
			services.editor.unmount();
			void services.watcher.stop();
		}
	};
}
