interface SystemDialogFlag {
	set_system_dialog_open(open: boolean): void;
}

/** Runs a native file dialog with the window told about it, so hotkeys and overlays hold still. */
export async function with_system_dialog<T>(ui_store: SystemDialogFlag, task: () => Promise<T>): Promise<T> {
	ui_store.set_system_dialog_open(true);
	try {
		return await task();
	} finally {
		ui_store.set_system_dialog_open(false);
	}
}
