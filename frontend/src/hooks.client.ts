import type { HandleClientError } from '@sveltejs/kit';
import { start_launch_ahead } from './app/launch_ahead';
import { start_parse_worker } from './editor/session/parse_in_worker';
import type { NoteDoc } from './notes/notes_types';
import { load_note_grammars, start_default_font_families } from './page_start';
import { invoke_command } from './shared/ipc';
import type { WindowLaunch } from './workspace/workspace_port';

// A document window's start first asks for its target and a file target's note, loads the editor's
// code and has a worker read the note: the back end answers, the code loads and the note is read
// while the route loads.
if (location.pathname === '/') {
	start_launch_ahead({
		get_window_target: () => invoke_command<WindowLaunch | null>('get_window_target'),
		read_note: (root_id, note_path) => invoke_command<NoteDoc>('read_note', { vaultId: root_id, noteId: note_path }),
		load_editor: () => import('./editor/session/editor_session'),
		load_grammars: load_note_grammars,
		start_tree_reader: () => start_parse_worker()
	});
}

// Every page applies the font stacks with only the families this system has. Asked after the
// requests above, the answer for the default stacks still comes while the scripts load: the
// typography applies as soon as the settings do.
start_default_font_families();

// A route that fails to load or render only reaches the console; the error page shows the rest.
export const handleError: HandleClientError = ({ error }) => {
	console.error(error);
};
