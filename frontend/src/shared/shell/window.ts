import { current_label, invoke } from './core';
import { listen, type Unlisten } from './event';

export const CLOSE_REQUESTED_EVENT = 'shell://close-requested';
export const RESIZED_EVENT = 'shell://resized';
export const EDIT_COMMAND_EVENT = 'shell://edit-command';

/** The menu's Undo and Redo, which the page carries out in whatever holds the focus. */
export type EditCommand = 'undo' | 'redo';

export interface CloseRequestedEvent {
	prevent_default(): void;
}

export interface WindowSize {
	width: number;
	height: number;
}

export interface ShellWindow {
	readonly label: string;
	set_title(title: string): Promise<void>;
	/** The page's own light or dark look for the shell's widgets (menu bar, dialogs); null: the system's. */
	set_theme(theme: 'light' | 'dark' | null): Promise<void>;
	is_fullscreen(): Promise<boolean>;
	destroy(): Promise<void>;
	/** After a close request the window stays open (the user cancelled): a running quit ends. */
	keep_open(): Promise<void>;
	start_dragging(): Promise<void>;
	toggle_maximize(): Promise<void>;
	/**
	 * While this listener is attached the shell leaves closing to the page: the window is
	 * destroyed after the handler unless it called prevent_default(). A handler that fails
	 * leaves the window open (unsaved work must not vanish with it); its error rejects as an
	 * unhandled promise so the page's error handler reports it.
	 */
	on_close_requested(handler: (event: CloseRequestedEvent) => void | Promise<void>): Promise<Unlisten>;
	on_resized(handler: (size: WindowSize) => void): Promise<Unlisten>;
	/** While attached the shell hands its Undo and Redo items to the page. */
	on_edit_command(handler: (command: EditCommand) => void): Promise<Unlisten>;
}

export function current_window(): ShellWindow {
	const label = current_label();
	const destroy = () => invoke<void>('plugin:window|destroy', { label });
	return {
		label,
		set_title: (title) => invoke<void>('plugin:window|set_title', { label, value: title }),
		set_theme: (theme) => invoke<void>('plugin:window|set_theme', { label, value: theme }),
		is_fullscreen: () => invoke<boolean>('plugin:window|is_fullscreen', { label }),
		destroy,
		keep_open: () => invoke<void>('plugin:window|internal_keep_open', { label }),
		start_dragging: () => invoke<void>('plugin:window|start_dragging', { label }),
		toggle_maximize: () => invoke<void>('plugin:window|internal_toggle_maximize', { label }),
		on_close_requested: (handler) =>
			listen<null>(CLOSE_REQUESTED_EVENT, async () => {
				let prevented = false;
				await handler({
					prevent_default: () => {
						prevented = true;
					}
				});
				if (!prevented) await destroy();
			}),
		on_resized: (handler) => listen<WindowSize>(RESIZED_EVENT, (event) => handler(event.payload)),
		on_edit_command: (handler) =>
			listen<unknown>(EDIT_COMMAND_EVENT, (event) => {
				if (event.payload === 'undo' || event.payload === 'redo') handler(event.payload);
			})
	};
}
