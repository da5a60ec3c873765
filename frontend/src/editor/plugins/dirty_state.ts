import type { Node } from '@milkdown/prose/model';
import { Plugin, PluginKey, type EditorState, type Transaction } from '@milkdown/prose/state';
import { $ctx, $prose } from '@milkdown/utils';

/**
 * The text the saved document was saved as: a document equal to it reads back as this text.
 * `base` is the Markdown writer's own record of what its next write from the text starts from;
 * null where the text is the one the saved document was read from.
 */
export interface SavedText {
	readonly markdown: string;
	readonly base: object | null;
}

export interface DirtyState {
	saved_doc: Node;
	/** Null while the saved document's text is not known (a note still being put in). */
	saved_text: SavedText | null;
	is_dirty: boolean;
}

/** `doc` names the saved document when it is not the transaction's own (a save that took an older one). */
export interface MarkCleanMeta {
	action: 'mark_clean';
	text: SavedText | null;
	doc?: Node;
}

export const dirty_state_key = new PluginKey<DirtyState>('MILKDOWN_DIRTY_STATE');

export interface DirtyStateConfig {
	on_dirty_state_change: (is_dirty: boolean) => void;
	/** The text the editor's first document is read from, the note as saved; null where it is not known. */
	loaded_markdown: string | null;
}

export const dirty_state_config = $ctx<DirtyStateConfig, 'dirty_state_plugin_config'>(
	{ on_dirty_state_change: () => {}, loaded_markdown: '' },
	'dirty_state_plugin_config'
);

/** Marks a document saved as `text`; every mark says which text, so none is kept from before it. */
export function mark_clean_meta(tr: Transaction, text: SavedText | null, doc?: Node): Transaction {
	const meta: MarkCleanMeta = doc === undefined ? { action: 'mark_clean', text } : { action: 'mark_clean', text, doc };
	return tr.setMeta(dirty_state_key, meta);
}

function saved_text_read_from(markdown: string | null): SavedText | null {
	return markdown === null ? null : { markdown, base: null };
}

/** The saved text when the document equals the saved one, else null. */
export function clean_text(state: EditorState): SavedText | null {
	const dirty = dirty_state_key.getState(state);
	return dirty === undefined || dirty.is_dirty ? null : dirty.saved_text;
}

/**
 * Structural equality, the top-level blocks compared by identity first: after an edit all but a
 * few of a long note's blocks are the very same objects, and comparing those costs no visit.
 */
export function same_document(a: Node, b: Node): boolean {
	if (a === b) return true;
	if (a.childCount !== b.childCount || !a.sameMarkup(b)) return false;
	for (let i = 0; i < a.childCount; i += 1) {
		const child = a.child(i);
		const other = b.child(i);
		if (child !== other && !child.eq(other)) return false;
	}
	return true;
}

/** Dirty means: not structurally equal to the document last marked saved. */
export const dirty_state_plugin = $prose(
	(ctx) =>
		new Plugin<DirtyState>({
			key: dirty_state_key,
			state: {
				init: (_, state) => ({
					saved_doc: state.doc,
					saved_text: saved_text_read_from(ctx.get(dirty_state_config.key).loaded_markdown),
					is_dirty: false
				}),
				apply: (tr, value, _old, state) => {
					const meta = tr.getMeta(dirty_state_key) as MarkCleanMeta | undefined;
					if (meta?.action === 'mark_clean') {
						const saved_doc = meta.doc ?? state.doc;
						return { saved_doc, saved_text: meta.text, is_dirty: !same_document(state.doc, saved_doc) };
					}
					if (!tr.docChanged) return value;
					const is_dirty = !same_document(state.doc, value.saved_doc);
					return is_dirty === value.is_dirty ? value : { ...value, is_dirty };
				}
			},
			view: () => ({
				update: (view, previous) => {
					const before = dirty_state_key.getState(previous);
					const after = dirty_state_key.getState(view.state);
					if (before && after && before.is_dirty !== after.is_dirty) {
						ctx.get(dirty_state_config.key).on_dirty_state_change(after.is_dirty);
					}
				}
			})
		})
);
