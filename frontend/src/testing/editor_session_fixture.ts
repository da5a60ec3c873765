// Real editor sessions in the test page, with their events recorded.
import { Editor, remarkCtx, rootCtx } from '@milkdown/core';
import type { RemarkParser } from '@milkdown/transformer';
import type { EditorView } from '@milkdown/prose/view';
import { afterEach } from 'vitest';
import { TextSelection } from '@milkdown/prose/state';
import type { EditorPortOptions } from '../editor/editor_types';
import type { CursorInfo, CodeBlockHeight, EditorSessionEvents, MarkdownTree } from '../editor/editor_types';
import { MilkdownEditorSession } from '../editor/session/editor_session';
import type { ParsedDocuments } from '../editor/session/parsed_documents';
import { build_plugin_list } from '../editor/session/plugin_list';

export interface SessionRecord {
	session: MilkdownEditorSession;
	view: EditorView;
	root: HTMLElement;
	markdown_changes: string[];
	dirty_changes: boolean[];
	cursors: CursorInfo[];
	heights: CodeBlockHeight[][];
	internal_links: [string, string][];
	external_links: string[];
}

export async function open_session(
	initial_markdown: string,
	{
		note_path = 'notes/today.md',
		events = {} as Partial<EditorSessionEvents>,
		with_cursor = true,
		options = {} as EditorPortOptions,
		first_screen_chars = undefined as number | undefined,
		documents = null as ParsedDocuments | null,
		reading = false,
		tree = undefined as Promise<MarkdownTree | null> | undefined
	} = {}
): Promise<SessionRecord> {
	const root = document.createElement('div');
	document.body.append(root);
	const record = {
		markdown_changes: [] as string[],
		dirty_changes: [] as boolean[],
		cursors: [] as CursorInfo[],
		heights: [] as CodeBlockHeight[][],
		internal_links: [] as [string, string][],
		external_links: [] as string[]
	};
	const session = new MilkdownEditorSession(
		{
			root,
			initial_markdown,
			note_path,
			vault_id: 'v1',
			bullet_marker: '-',
			...(first_screen_chars === undefined ? {} : { first_screen_chars }),
			...(reading ? { reading } : {}),
			...(tree === undefined ? {} : { tree }),
			events: {
				on_markdown_change: (markdown) => record.markdown_changes.push(markdown),
				on_dirty_state_change: (dirty) => record.dirty_changes.push(dirty),
				...(with_cursor ? { on_cursor_change: (cursor: CursorInfo) => record.cursors.push(cursor) } : {}),
				on_code_block_heights_change: (heights) => record.heights.push(heights),
				on_internal_link_click: (target, base) => record.internal_links.push([target, base]),
				on_external_link_click: (url) => record.external_links.push(url),
				...events
			}
		},
		options,
		documents
	);
	await session.create();
	const view = session.editor_view;
	if (view === null) throw new Error('the editor did not start');
	return { session, view, root, ...record };
}

/** Types text at a position (the caret goes there first), as a keystroke would. */
export function type_text(view: EditorView, text: string, at = view.state.selection.from): void {
	const tr = view.state.tr.setSelection(TextSelection.create(view.state.doc, at)).insertText(text);
	view.dispatch(tr);
}

/** Text typed on the keyboard, as the view takes a key press: the plugins first, else the text replaces the selection. */
export function type_keys(view: EditorView, text: string): void {
	for (const char of text) {
		const { from, to } = view.state.selection;
		const insert = () => view.state.tr.insertText(char);
		if (!view.someProp('handleTextInput', (handle) => handle(view, from, to, char, insert))) view.dispatch(insert());
	}
}

/** Deletes the characters before the caret. */
export function backspace(view: EditorView, count = 1): void {
	const at = view.state.selection.from;
	view.dispatch(view.state.tr.delete(at - count, at));
}

/** The first position of a text inside the document. */
export function position_of_text(view: EditorView, text: string): number {
	let found = -1;
	view.state.doc.descendants((node, pos) => {
		if (found >= 0) return false;
		if (node.isText && node.text !== undefined) {
			const index = node.text.indexOf(text);
			if (index >= 0) found = pos + index;
		}
		return true;
	});
	if (found < 0) throw new Error(`no "${text}" in the document`);
	return found;
}

export function close_all(records: SessionRecord[]): void {
	for (const record of records.splice(0)) {
		record.session.destroy();
		record.root.remove();
	}
}

/** A key press on the editor, as the page would deliver it. */
export function press(view: EditorView, key: string, modifiers: KeyboardEventInit = {}): boolean {
	const event = new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true, ...modifiers });
	view.dom.dispatchEvent(event);
	return event.defaultPrevented;
}

/** Puts the caret at a position. */
export function caret_at(view: EditorView, pos: number): void {
	view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, pos)));
}

/** Sessions for one test file: each test's sessions are closed after it. */
export function use_sessions(): (...args: Parameters<typeof open_session>) => Promise<SessionRecord> {
	const open: SessionRecord[] = [];
	afterEach(() => close_all(open));
	return async (...args) => {
		const record = await open_session(...args);
		open.push(record);
		return record;
	};
}

/** Every linked text of the document with its target, in document order. */
export function linked_texts(record: SessionRecord): [string, string][] {
	const found: [string, string][] = [];
	record.view.state.doc.descendants((node) => {
		const link = node.marks.find((mark) => mark.type.name === 'link');
		if (node.isText && link !== undefined) found.push([node.text ?? '', String(link.attrs.href)]);
	});
	return found;
}

/** The Markdown processor of an editor with the session's plugins; destroy the editor after use. */
export async function editor_remark(): Promise<{ remark: RemarkParser; editor: Editor }> {
	const root = document.createElement('div');
	const plugins = build_plugin_list({
		options: {},
		events: { on_markdown_change: () => {}, on_dirty_state_change: () => {} },
		vault_id: null,
		note_path: () => 'notes/today.md',
		initial_note_path: 'notes/today.md',
		loaded_markdown: '',
		on_dirty_state_change: () => {},
		on_document_change: () => {},
		on_code_block_heights_change: () => {}
	});
	const editor = Editor.make()
		.config((ctx) => {
			ctx.set(rootCtx, root);
			plugins.configure(ctx);
		})
		.use(plugins.plugins);
	await editor.create();
	return { remark: editor.action((ctx) => ctx.get(remarkCtx)), editor };
}
