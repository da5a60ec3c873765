import type { EditorPort, EditorPortOptions } from './editor_types';

export interface LazyEditorPort extends EditorPort {
	/** Loads the editor's code without starting a session; later sessions start without the wait. */
	preload(): Promise<void>;
}

type SessionModule = typeof import('./session/editor_session');

/**
 * The editor's code is a chunk of its own: the document route renders without it and loads it
 * once it is interactive, or when the first note opens, whichever comes first.
 */
export function create_editor_port(options: EditorPortOptions = {}): LazyEditorPort {
	let module: Promise<SessionModule> | null = null;
	// One per window: its panes reuse what another of them parsed.
	let documents: InstanceType<SessionModule['ParsedDocuments']> | null = null;
	const load = (): Promise<SessionModule> => {
		if (module === null) {
			const loading = import('./session/editor_session');
			module = loading;
			// A failed load (a chunk missing after an update, say) is tried again next time.
			loading.catch(() => {
				if (module === loading) module = null;
			});
		}
		return module;
	};
	return {
		start_session: async (args) => {
			const loaded = await load();
			documents ??= new loaded.ParsedDocuments();
			return loaded.start_session(args, options, documents);
		},
		preload: async () => {
			await load();
		}
	};
}
