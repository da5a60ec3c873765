import { invoke_command } from '$shared/ipc';
import type { UnicodeTablesPort } from './editor_types';

export function create_unicode_tables_port(): UnicodeTablesPort {
	return {
		convert_unicode_tables: async (tables) => await invoke_command<string[]>('convert_unicode_tables', { tables })
	};
}
