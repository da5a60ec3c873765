import { invoke_command } from '$shared/ipc';
import { open_url } from '$shared/shell';

/** The files of the application itself that can be shown in the file manager. */
export const APP_FILES = ['log', 'settings'] as const;
export type AppFile = (typeof APP_FILES)[number];

export function create_shell_port() {
	return {
		/** In the system's default handler for the URL. */
		open_url: (url: string) => open_url(url),
		/** A missing item fails with a text that begins "not_found:". */
		reveal_path: (path: string) => invoke_command<null>('reveal_path', { path }),
		reveal_app_file: (file: AppFile) => invoke_command<null>('reveal_app_file', { file })
	};
}

export type ShellPort = ReturnType<typeof create_shell_port>;
