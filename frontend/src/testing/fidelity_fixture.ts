// Opens a note in a real editor, types a character and deletes it, and compares what a save writes.
import type { Node } from '@milkdown/prose/model';
import { backspace, caret_at, open_session, type_text } from './editor_session_fixture';
import { comparable_html, render_html } from './render_html';
import { source_spans_of } from '../editor/session/source_spans';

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
		if (ends.length > 0) {
			const first = ends[0];
			const last = ends[ends.length - 1];
			type_text(opened.view, 'x', first);
			opened.session.get_markdown();
			if (last > first) {
				// A second edit elsewhere, written before it is undone.
				type_text(opened.view, 'y', last + 1);
				opened.session.get_markdown();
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
			never_dirty_unedited,
			first_difference: before === after ? null : first_difference(before, after)
		};
	} finally {
		opened.session.destroy();
		opened.root.remove();
	}
}

export type EditPlace = 'start' | 'middle' | 'end';

export interface EditResult {
	place: EditPlace;
	/** No text block to type into. */
	skipped: boolean;
	/** The saved file equals the opened one before and after the edited top-level block. */
	only_block_changed: boolean;
	/** The saved file renders as the opened one with the word typed. */
	renders_same: boolean;
	/** Opening the saved file and saving it after the same edit undone and made again changes nothing. */
	second_save_same: boolean;
	saved: string;
	first_difference: string | null;
	/** The same two checks for the serializer's text of the whole edited document. */
	whole_only_block_changed: boolean;
	whole_renders_same: boolean;
}

/** A word that occurs in no note, typed into a text block. */
export const TYPED_WORD = 'Zqvxj';

/** Text blocks that begin and end with text: a word typed there is text of that block. */
function text_block_positions(doc: Node): { pos: number; end: number; top: number }[] {
	const found: { pos: number; end: number; top: number }[] = [];
	const typable = (node: Node) =>
		node.isTextblock && node.firstChild?.isText === true && node.lastChild?.isText === true;
	doc.forEach((block, offset, top) => {
		if (block.isTextblock) {
			if (typable(block)) found.push({ pos: offset + 1, end: offset + 1 + block.content.size, top });
			return;
		}
		block.descendants((node, pos) => {
			if (!node.isTextblock) return true;
			const start = offset + 1 + pos + 1;
			if (typable(node)) found.push({ pos: start, end: start + node.content.size, top });
			return false;
		});
	});
	return found;
}

/**
 * Opens a note, types a word at the start of its first text block, the end of a middle one or the
 * end of its last, saves, and compares the saved file with the opened one.
 */
export async function check_edit(markdown: string, place: EditPlace): Promise<EditResult> {
	const opened = await open_session(markdown);
	try {
		const blocks = text_block_positions(opened.view.state.doc);
		const result: EditResult = {
			place,
			skipped: blocks.length === 0,
			only_block_changed: true,
			renders_same: true,
			second_save_same: true,
			saved: markdown,
			first_difference: null,
			whole_only_block_changed: true,
			whole_renders_same: true
		};
		if (blocks.length === 0) return result;
		const target =
			place === 'start'
				? blocks[0]
				: place === 'end'
					? blocks[blocks.length - 1]
					: blocks[Math.floor(blocks.length / 2)];
		const at = place === 'start' ? target.pos : target.end;
		const top_block = target.top;
		// Where the edited top-level block stands in the opened text.
		const spans = source_spans_of(opened.view.state.doc) ?? (await spans_of_text(markdown));
		type_text(opened.view, TYPED_WORD, at);
		const saved = opened.session.get_markdown();
		result.saved = saved;
		const bom = markdown.startsWith('\ufeff') ? 1 : 0;
		const span = spans[top_block];
		const only_block_changed = (written: string) => {
			if (span === undefined) return false;
			const before = markdown.slice(0, span.start + bom);
			const after = markdown.slice(span.end + bom);
			return written.startsWith(before) && written.endsWith(after) && written.length >= before.length + after.length;
		};
		const expected = comparable_html(render_html(markdown));
		const rendered = (written: string) => comparable_html(render_html(written).replaceAll(TYPED_WORD, ''));
		result.only_block_changed = only_block_changed(saved);
		const got = rendered(saved);
		result.renders_same = expected === got;
		if (!result.renders_same) result.first_difference = first_difference(expected, got);
		const whole = opened.session.write_document();
		result.whole_only_block_changed = only_block_changed(whole);
		result.whole_renders_same = expected === rendered(whole);
		// The same edit undone and made again writes the same file.
		backspace(opened.view, TYPED_WORD.length);
		type_text(opened.view, TYPED_WORD, at);
		result.second_save_same = opened.session.get_markdown() === saved;
		return result;
	} finally {
		opened.session.destroy();
		opened.root.remove();
	}
}

/** The spans of the top-level blocks the editor reads from a text. */
async function spans_of_text(markdown: string): Promise<{ start: number; end: number }[]> {
	const opened = await open_session(markdown);
	try {
		return source_spans_of(opened.view.state.doc) ?? [];
	} finally {
		opened.session.destroy();
		opened.root.remove();
	}
}
