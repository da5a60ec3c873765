import type { StopReactor } from '../core/reactor';

/**
 * A close flow that ends with the window still open (the user cancelled, or closing failed) tells
 * the shell, so that a quit waiting for this window ends instead of closing the next one.
 */
export function close_kept_open_reactor({
	ui_store,
	workspace_service
}: {
	ui_store: { readonly close_window: { readonly confirm_open: boolean; readonly is_closing: boolean } };
	workspace_service: { keep_window_open(): Promise<void> };
}): StopReactor {
	let busy = false;
	return $effect.root(() => {
		$effect(() => {
			const state = ui_store.close_window;
			const now_busy = state.confirm_open || state.is_closing;
			if (busy && !now_busy) void workspace_service.keep_window_open();
			busy = now_busy;
		});
	});
}
