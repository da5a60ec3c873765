// Opens a note in a real editor, types a character and deletes it, and compares what a save writes.
import type { Node } from '@milkdown/prose/model';
import { backspace, caret_at, open_session, type_text } from './editor_session_fixture';
import { comparable_html, render_html } from './render_html';

export interface FidelityResult {
	name: string;
	/** The save after typing and deleting a character wrote the opened bytes. */
	byte_identical: boolean;
	/** A save of an edited note renders to the same HTML as the opened note. */
	html_equivalent: boolean;
	/** Saving the written Markdown again changes nothing. */
	stable: boolean;
	/** While edited, the text kept block by block is the serializer's text of the whole document. */
	written_by_blocks: boolean;
	never_dirty_unedited: boolean;
	first_difference: string | null;
}

function ends_of_text_blocks(doc: Node): number[] {
	const ends: number[] = [];
	doc.descendants((node, pos) => {
		if (!node.isTextblock) return true;
		ends.push(pos + 1 + node.content.size);
		return false;
	});
	return ends;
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
		const ends = ends_of_text_blocks(opened.view.state.doc);
		const edited_by_blocks = () => opened.session.get_markdown() === opened.session.write_document();
		let written_by_blocks = true;
		if (ends.length > 0) {
			const first = ends[0];
			const last = ends[ends.length - 1];
			type_text(opened.view, 'x', first);
			written_by_blocks = edited_by_blocks();
			if (last > first) {
				// A second edit elsewhere: the other blocks' kept texts serve it.
				type_text(opened.view, 'y', last + 1);
				written_by_blocks &&= edited_by_blocks();
				backspace(opened.view);
			}
			caret_at(opened.view, first + 1);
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
			written_by_blocks,
			never_dirty_unedited,
			first_difference: before === after ? null : first_difference(before, after)
		};
	} finally {
		opened.session.destroy();
		opened.root.remove();
	}
}
