import { detect_platform } from '$shared/platform';
import { current_window, type EditCommand } from '$shared/shell';
import { listener_reactor, type StopReactor } from '../core/reactor';
import type { EditorService } from './editor_service';

function in_text_field(element: Element | null): boolean {
	if (element === null || element.closest('.ProseMirror') !== null) return false;
	return element instanceof HTMLInputElement || element instanceof HTMLTextAreaElement;
}

/**
 * The menu's Undo and Redo step the editor's own history (the web view's command knows only the
 * edits it made itself); a focused text field outside the editor keeps its native undo.
 */
export function run_edit_command(
	command: EditCommand,
	editor: Pick<EditorService, 'run_history'>,
	active: Element | null = document.activeElement
): void {
	if (!in_text_field(active) && editor.run_history(command)) return;
	document.execCommand(command);
}

export function edit_command_reactor({ editor_service }: { editor_service: EditorService }): StopReactor {
	if (!detect_platform().is_desktop_shell) return () => {};
	return listener_reactor<EditCommand>(
		(handler) => current_window().on_edit_command(handler),
		(command) => run_edit_command(command, editor_service)
	);
}
