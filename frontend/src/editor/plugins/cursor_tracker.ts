import { Plugin, PluginKey } from '@milkdown/prose/state';
import type { EditorView } from '@milkdown/prose/view';
import { $prose } from '@milkdown/utils';
import type { CursorInfo } from '../editor_types';
import { TextCounter } from './text_counts';

export const cursor_tracker_key = new PluginKey('cursor-tracker');

export interface CursorTracker {
	plugin: ReturnType<typeof $prose>;
	/** Reports the current caret again (a pane that comes on screen). */
	report(): void;
}

/** Reports the caret's line and column and the document's counts after every view update. */
export function cursor_tracker(on_cursor_change: (cursor: CursorInfo) => void): CursorTracker {
	const counter = new TextCounter();
	let last: CursorInfo = { line: 1, column: 1, total_lines: 1, total_words: 0, anchor: 0, head: 0 };
	let last_doc: unknown = null;
	let current: EditorView | null = null;

	const update = (view: EditorView) => {
		const { doc, selection } = view.state;
		const $head = selection.$head;
		let { total_lines, total_words } = last;
		// Without a new document only the caret moved; the totals stay.
		if (doc !== last_doc) {
			const totals = counter.document(doc);
			total_lines = totals.lines;
			total_words = totals.words;
			last_doc = doc;
		}
		last = {
			line: counter.caret_line($head),
			column: $head.parentOffset + 1,
			total_lines,
			total_words,
			anchor: selection.anchor,
			head: selection.head
		};
		on_cursor_change(last);
	};

	const plugin = $prose(
		() =>
			new Plugin({
				key: cursor_tracker_key,
				view: (view) => {
					current = view;
					return {
						update,
						destroy: () => {
							if (current === view) current = null;
						}
					};
				}
			})
	);
	return {
		plugin,
		report: () => {
			if (current !== null) update(current);
		}
	};
}
