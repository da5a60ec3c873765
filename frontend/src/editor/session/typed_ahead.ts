import { splitBlock } from '@milkdown/prose/commands';
import type { EditorView } from '@milkdown/prose/view';

/**
 * Types text that was typed while the editor could not take it (into the key sink, while a pane
 * loaded). A line break in it was an Enter key: it goes through the editor's own key handling, so
 * that it splits the paragraph or continues the list item as the key would have, rather than
 * landing in the text as a line-break character.
 */
export function type_ahead_text(view: EditorView, text: string): void {
	text.split(/\r\n|\r|\n/).forEach((line, index) => {
		if (index > 0) press_enter(view);
		if (line !== '') view.dispatch(view.state.tr.insertText(line).scrollIntoView());
	});
}

function press_enter(view: EditorView): void {
	const event = new KeyboardEvent('keydown', { key: 'Enter', code: 'Enter', bubbles: true, cancelable: true });
	const handled = view.someProp('handleKeyDown', (handle) => handle(view, event)) ?? false;
	if (!handled) splitBlock(view.state, (tr) => view.dispatch(tr.scrollIntoView()));
}
