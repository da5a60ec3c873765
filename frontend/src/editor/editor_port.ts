import type { EditorPort, EditorPortOptions } from './editor_types';

export interface LazyEditorPort extends EditorPort {
	/** Loads the editor's code without starting a session; later sessions start without the wait. */
	preload(): Promise<void>;
	/** Makes a short note off screen and takes it away, unless a session was started before. */
	warm_up(): Promise<void>;
}

type SessionModule = typeof import('./session/editor_session');
type WarmUpModule = typeof import('./session/warm_up');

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
	let started = false;
	return {
		start_session: async (args) => {
			started = true;
			const loaded = await load();
			documents ??= new loaded.ParsedDocuments();
			return loaded.start_session(args, options, documents);
		},
		preload: async () => {
			await load();
		},
		warm_up: async () => {
			if (started) return;
			const [{ warm_up }] = await Promise.all([import('./session/warm_up') as Promise<WarmUpModule>, load()]);
			if (!started) await warm_up(options);
		}
	};
}
