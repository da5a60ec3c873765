import { untrack } from 'svelte';
import type { StopReactor } from '../core/reactor';
import type { EditorStore } from '../editor/editor_store.svelte';
import type { OutlineService } from './outline_service';

export const OUTLINE_REFRESH_DELAY_MS = 200;

export interface OutlineRefreshReactorInput {
	ui_store: { readonly sidebar_open: boolean; readonly sidebar_view: string };
	editor_store: Pick<EditorStore, 'open_note' | 'cursor'>;
	outline_service: Pick<OutlineService, 'refresh'>;
}

/** While the outline shows: at once for another note, 200 ms after the last edit or caret move. */
export function outline_refresh_reactor({
	ui_store,
	editor_store,
	outline_service
}: OutlineRefreshReactorInput): StopReactor {
	let last_path: string | null | undefined;
	let timer: ReturnType<typeof setTimeout> | null = null;
	const cancel = () => {
		if (timer !== null) clearTimeout(timer);
		timer = null;
	};
	const stop_effects = $effect.root(() => {
		$effect(() => {
			const visible = ui_store.sidebar_open && ui_store.sidebar_view === 'outline';
			const note = editor_store.open_note;
			void note?.markdown;
			void note?.is_dirty;
			void note?.meta.mtime_ms;
			void editor_store.cursor;
			untrack(() => {
				if (!visible) {
					cancel();
					last_path = undefined;
					return;
				}
				const path = note?.meta.path ?? null;
				cancel();
				if (path !== last_path) {
					last_path = path;
					outline_service.refresh();
					return;
				}
				timer = setTimeout(() => {
					timer = null;
					outline_service.refresh();
				}, OUTLINE_REFRESH_DELAY_MS);
			});
		});
	});
	return () => {
		cancel();
		stop_effects();
	};
}
