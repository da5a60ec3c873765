import { create_workspace_port, type WorkspacePort } from './workspace_port';

// Building a port sends nothing; ports only wrap commands and shell calls.

export interface DocumentWindowPorts {
	workspace: WorkspacePort;
}

export function create_document_window_ports(): DocumentWindowPorts {
	const workspace = create_workspace_port();
	return { workspace };
}

export interface SettingsWindowPorts {
	workspace: WorkspacePort;
}

export function create_settings_window_ports(): SettingsWindowPorts {
	return { workspace: create_workspace_port() };
}
