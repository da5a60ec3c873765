// Opens a note in a real editor, types a character and deletes it, and compares what a save writes.
import type { Node } from '@milkdown/prose/model';
import { backspace, open_session, type_text } from './editor_session_fixture';
import { comparable_html, render_html } from './render_html';

export interface FidelityResult {
	name: string;
	/** The save after typing and deleting a character wrote the opened bytes. */
	byte_identical: boolean;
	/** A save of an edited note renders to the same HTML as the opened note. */
	html_equivalent: boolean;
	/** Saving the written Markdown again changes nothing. */
	stable: boolean;
	never_dirty_unedited: boolean;
	first_difference: string | null;
}

function end_of_first_text_block(doc: Node): number | null {
	let found: number | null = null;
	doc.descendants((node, pos) => {
		if (found !== null) return false;
		if (node.isTextblock) {
			found = pos + 1 + node.content.size;
			return false;
		}
		return true;
	});
	return found;
}

function first_difference(a: string, b: string): string {
	let at = 0;
	while (at < a.length && at < b.length && a[at] === b[at]) at += 1;
	const from = Math.max(0, at - 60);
	return `at ${at}:\n  opened: ${JSON.stringify(a.slice(from, at + 80))}\n  saved:  ${JSON.stringify(b.slice(from, at + 80))}`;
}

export async function check_fidelity(name: string, markdown: string): Promise<FidelityResult> {
	const opened = await open_session(markdown);
	try {
		const never_dirty_unedited = !opened.session.is_dirty() && opened.session.get_markdown() === markdown;
		const at = end_of_first_text_block(opened.view.state.doc);
		if (at !== null) {
			type_text(opened.view, 'x', at);
			backspace(opened.view);
		}
		const byte_identical = opened.session.get_markdown() === markdown && !opened.session.is_dirty();
		const written = opened.session.write_document();
		const before = comparable_html(render_html(markdown));
		const after = comparable_html(render_html(written));
		const reopened = await open_session(written);
		let stable: boolean;
		try {
			stable = reopened.session.write_document() === written;
		} finally {
			reopened.session.destroy();
			reopened.root.remove();
		}
		return {
			name,
			byte_identical,
			html_equivalent: before === after,
			stable,
			never_dirty_unedited,
			first_difference: before === after ? null : first_difference(before, after)
		};
	} finally {
		opened.session.destroy();
		opened.root.remove();
	}
}
