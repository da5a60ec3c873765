export type { ShellInternals, ShellPresence } from './bridge';
export {
	ARGS_HEADER,
	current_label,
	encode_args_header,
	invoke,
	invoke_raw,
	is_desktop_shell,
	software_compositing
} from './core';
export { listen, type ShellEvent, type Unlisten } from './event';
export {
	CLOSE_REQUESTED_EVENT,
	EDIT_COMMAND_EVENT,
	RESIZED_EVENT,
	current_window,
	type CloseRequestedEvent,
	type EditCommand,
	type ShellWindow,
	type WindowSize
} from './window';
export { read_clipboard_image, type ClipboardImage } from './clipboard';
export { open_dialog, save_dialog, type DialogFilter, type OpenDialogOptions, type SaveDialogOptions } from './dialog';
export { open_url, reveal_item_in_dir } from './opener';
export { set_menu_key_texts } from './menu';
export { restart } from './process';
export {
	UPDATER_DOWNLOAD_EVENT,
	check_for_update,
	download_and_install,
	type DownloadEvent,
	type UpdateRecord
} from './updater';
export { print_page } from './webview';
export {
	LOG_EVENT,
	LOG_LEVEL,
	attach_console,
	debug,
	error,
	info,
	log,
	strip_ansi,
	trace,
	warn,
	type LogLevel,
	type LogRecord
} from './log';
