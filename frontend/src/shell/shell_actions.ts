import { toast } from 'svelte-sonner';
import { absolute_note_path } from '$shared/paths';
import { reveal_label } from '$shared/platform';
import { ACTION_IDS } from '../core/action_ids';
import type { ActionRegistry } from '../core/action_registry';
import { APP_FILES, type AppFile } from './shell_port';
import type { RevealResult, ShellService } from './shell_service';

export function show_reveal_result(result: RevealResult): void {
	if (result.status === 'not_found') toast.error('File no longer exists');
	else if (result.status === 'failed') toast.error('Could not show the file in its folder');
}

export interface ShellActionsContext {
	registry: ActionRegistry;
	shell: Pick<ShellService, 'open_url' | 'reveal_path'>;
	/** The folder of the open vault or folder root, for note paths relative to it. */
	root_path: () => string | null;
}

/** The document window's shell actions. */
export function register_shell_actions({ registry, shell, root_path }: ShellActionsContext): void {
	registry.register({
		id: ACTION_IDS.shell_open_url,
		label: 'Open External URL',
		execute: async (url) => {
			if (typeof url === 'string') await shell.open_url(url);
		}
	});
	registry.register({
		id: ACTION_IDS.shell_reveal_path,
		label: reveal_label,
		execute: async (path) => {
			if (typeof path !== 'string') return;
			const absolute = absolute_note_path(root_path(), path);
			if (absolute === null) return;
			show_reveal_result(await shell.reveal_path(absolute));
		}
	});
}

function is_app_file(value: unknown): value is AppFile {
	return typeof value === 'string' && (APP_FILES as readonly string[]).includes(value);
}

/** The Settings window reveals the application's own files. */
export function register_app_file_actions({
	registry,
	shell
}: {
	registry: ActionRegistry;
	shell: Pick<ShellService, 'reveal_app_file'>;
}): void {
	registry.register({
		id: ACTION_IDS.shell_reveal_app_file,
		label: reveal_label,
		execute: async (file) => {
			if (is_app_file(file)) show_reveal_result(await shell.reveal_app_file(file));
		}
	});
}
