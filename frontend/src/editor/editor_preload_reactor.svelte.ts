import { untrack } from 'svelte';
import { create_logger } from '$shared/logger';
import { wait_for_idle } from '$shared/timing';
import type { StopReactor } from '../core/reactor';
import type { LazyEditorPort } from './editor_port';

const log = create_logger('editor_service');

export interface EditorPreloadReactorInput {
	ui_store: { readonly startup: { readonly status: string } };
	editor_port: Pick<LazyEditorPort, 'preload' | 'warm_up'>;
}

/**
 * Loads the editor's code once the window is interactive, before the first note needs it, and
 * then, when no note has needed it yet, has it make one note off screen, so that the first note
 * opened is as quick as any later one.
 */
export function editor_preload_reactor({ ui_store, editor_port }: EditorPreloadReactorInput): StopReactor {
	let started = false;
	let stopped = false;
	const stop_effects = $effect.root(() => {
		$effect(() => {
			if (ui_store.startup.status === 'loading' || started) return;
			started = true;
			untrack(() => {
				void wait_for_idle().then(() => {
					if (stopped) return;
					editor_port
						.preload()
						.then(() => wait_for_idle())
						.then(() => (stopped ? undefined : editor_port.warm_up()))
						.catch((error: unknown) => log.warn('Loading the editor failed', { error }));
				});
			});
		});
	});
	return () => {
		stopped = true;
		stop_effects();
	};
}
