import { ActionRegistry } from './action_registry';
import { register_action_modules } from './action_modules';
import type { MountConfig, Stores } from './app_types';
import type { DocumentWindowPorts } from './ports';
import { start_document_window_reactors } from './reactor_sets';
import { create_stores } from './stores';
import { WorkspaceService } from './workspace_service';

export interface AppRecord {
	stores: Stores;
	action_registry: ActionRegistry;
	/** Called once, when the page goes away. */
	destroy: () => void;
}

export interface DocumentWindowAppInput {
	ports: DocumentWindowPorts;
	now_ms?: () => number;
	default_mount_config: MountConfig;
}

/**
 * Builds one document window's whole object graph. Nothing here talks to the back end except
 * what a reactor does when it starts; the window's start-up work is `app.mounted`.
 */
export function create_document_window_app({ ports, default_mount_config }: DocumentWindowAppInput): AppRecord {
	const stores = create_stores();
	const registry = new ActionRegistry();
	const workspace_service = new WorkspaceService(ports.workspace);

	register_action_modules({
		registry,
		stores: { ui: stores.ui, op: stores.op },
		services: { workspace: workspace_service },
		default_mount_config
	});

	const stop_reactors = start_document_window_reactors({
		ui_store: stores.ui,
		op_store: stores.op,
		workspace_service,
		action_registry: registry
	});

	return {
		stores,
		action_registry: registry,
		destroy: () => {
			stop_reactors();
		}
	};
}
