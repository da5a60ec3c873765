import type { StopReactor } from '../core/reactor';
import { tab_close_holds_window, type TabCloseConfirm } from '../core/ui_dialogs';

/**
 * A close flow that ends with the window still open (the user cancelled the close or the question
 * about its unsaved tabs, or closing failed) tells
 * the shell, so that a quit waiting for this window ends instead of closing the next one.
 */
export function close_kept_open_reactor({
	ui_store,
	workspace_service
}: {
	ui_store: {
		readonly close_window: { readonly confirm_open: boolean; readonly is_closing: boolean };
		readonly tab_close_confirm: TabCloseConfirm;
	};
	workspace_service: { keep_window_open(): Promise<void> };
}): StopReactor {
	let busy = false;
	return $effect.root(() => {
		$effect(() => {
			const state = ui_store.close_window;
			const now_busy = state.confirm_open || state.is_closing || tab_close_holds_window(ui_store.tab_close_confirm);
			if (busy && !now_busy) void workspace_service.keep_window_open();
			busy = now_busy;
		});
	});
}
