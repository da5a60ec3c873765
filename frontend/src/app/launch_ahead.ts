// What a document window's start asks for first, asked as soon as the page's scripts run: the back
// end answers with the target and reads a file target's note, and the editor's code and the note's
// grammars load, while the route's code loads and runs. The window's start takes them once.
import type { NoteDoc } from '../notes/notes_types';
import type { WindowLaunch } from '../workspace/workspace_port';

export interface LaunchAheadPorts {
	get_window_target(): Promise<WindowLaunch | null>;
	read_note(root_id: string, note_path: string): Promise<NoteDoc>;
	/** Loads the editor's code; a window with a target shows a note soon. */
	load_editor(): Promise<unknown>;
	/** Loads the grammars of the code blocks a note's text names. */
	load_grammars(markdown: string): Promise<unknown>;
}

export interface LaunchAhead {
	/** Rejects as the request did: the start then asks again. */
	target: Promise<WindowLaunch | null>;
	/** The note of the file target read ahead, once the target has come; else null. Once. */
	take_note(root_id: string, note_path: string): Promise<NoteDoc> | null;
}

let started: LaunchAhead | null = null;

/** Asks for the target and, for a file, its note; once per page. */
export function start_launch_ahead(ports: LaunchAheadPorts): LaunchAhead {
	if (started !== null) return started;
	let note: { root_id: string; note_path: string; doc: Promise<NoteDoc> } | null = null;
	// The note is asked for before the target settles for its takers.
	const target = ports.get_window_target().then((launch) => {
		if (launch !== null) ports.load_editor().catch(() => {});
		if (launch?.kind !== 'file') return launch;
		const doc = ports.read_note(launch.file.root_id, launch.file.note_path);
		note = { root_id: launch.file.root_id, note_path: launch.file.note_path, doc };
		doc.then(
			(read) => ports.load_grammars(read.markdown).catch(() => {}),
			() => {}
		);
		return launch;
	});
	started = {
		target,
		take_note: (root_id, note_path) => {
			const ahead = note;
			if (ahead === null || ahead.root_id !== root_id || ahead.note_path !== note_path) return null;
			note = null;
			return ahead.doc;
		}
	};
	return started;
}

/** What the page's start asked for ahead, the first time; null later and when it asked nothing. */
export function take_launch_ahead(): LaunchAhead | null {
	const ahead = started;
	started = null;
	return ahead;
}
