// What a document window's start asks for first, asked as soon as the page's scripts run: the back
// end answers with the target and reads a file target's note, and the editor's code and the note's
// grammars load, and a worker reads the note's syntax tree, while the route's code loads and runs.
// The window's start takes them once.
import type { MarkdownTree } from '../editor/editor_types';
import { opens_first_screen_first } from '../editor/large_document';
import type { NoteDoc } from '../notes/notes_types';
import type { WindowLaunch } from '../workspace/workspace_port';

export interface LaunchAheadPorts {
	get_window_target(): Promise<WindowLaunch | null>;
	read_note(root_id: string, note_path: string): Promise<NoteDoc>;
	/** Loads the editor's code; a window with a target shows a note soon. */
	load_editor(): Promise<unknown>;
	/** Loads the grammars of the code blocks a note's text names. */
	load_grammars(markdown: string): Promise<unknown>;
	/**
	 * Starts a reader of a note's syntax tree off the page's thread (a worker), whose code loads
	 * while the text is on its way: `read` sends it the text, `cancel` ends it unused.
	 */
	start_tree_reader?(): TreeReader;
}

export interface TreeReader {
	read(markdown: string): Promise<MarkdownTree>;
	cancel(): void;
}

export interface LaunchAhead {
	/** Rejects as the request did: the start then asks again. */
	target: Promise<WindowLaunch | null>;
	/** The note of the file target read ahead, once the target has come; else null. Once. */
	take_note(root_id: string, note_path: string): Promise<NoteDoc> | null;
	/**
	 * The syntax tree of the note read ahead when it is of this very text, read meanwhile off the
	 * page's thread; null when there is none (or it is another text). It settles to null when the
	 * read failed or is not in `TREE_WAIT_MS` after the take: the editor then reads the text itself.
	 * Once.
	 */
	take_tree(markdown: string): Promise<MarkdownTree | null> | null;
}

/**
 * How long the editor waits for a tree not yet in when it asks: a worker is either in by then or
 * comes only after the first frame, and waiting longer costs more than reading the text.
 */
export const TREE_WAIT_MS = 20;

let started: LaunchAhead | null = null;

/** Asks for the target and, for a file, its note; once per page. */
export function start_launch_ahead(ports: LaunchAheadPorts): LaunchAhead {
	if (started !== null) return started;
	let note: { root_id: string; note_path: string; doc: Promise<NoteDoc> } | null = null;
	let tree: { markdown: string; tree: Promise<MarkdownTree | null> } | null = null;
	// The note is asked for before the target settles for its takers.
	const target = ports.get_window_target().then((launch) => {
		if (launch !== null) ports.load_editor().catch(() => {});
		if (launch?.kind !== 'file') return launch;
		const doc = ports.read_note(launch.file.root_id, launch.file.note_path);
		// Reading the text is most of making a small note's editor, and the page's thread is busy with
		// the route's code until the first frame: a worker reads it meanwhile. Only a file opened in a
		// folder root of its own has its editor made ahead, from this read. The worker starts now: its
		// code, loaded through the page's busy thread, came only after the first frame at times when
		// asked for once the text had come.
		const reader = launch.file.root_kind === 'vault' ? null : (ports.start_tree_reader?.() ?? null);
		note = { root_id: launch.file.root_id, note_path: launch.file.note_path, doc };
		doc.then(
			(read) => {
				ports.load_grammars(read.markdown).catch(() => {});
				if (reader === null) return;
				// A note that opens first screen first has its own read of the whole text.
				if (opens_first_screen_first(read.markdown)) {
					reader.cancel();
					return;
				}
				tree = { markdown: read.markdown, tree: reader.read(read.markdown).catch(() => null) };
			},
			() => reader?.cancel()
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
		},
		take_tree: (markdown) => {
			const ahead = tree;
			if (ahead === null || ahead.markdown !== markdown) return null;
			tree = null;
			return Promise.race([ahead.tree, new Promise<null>((resolve) => setTimeout(() => resolve(null), TREE_WAIT_MS))]);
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
