import type { Node } from '@milkdown/prose/model';
import { Plugin, PluginKey, type Transaction } from '@milkdown/prose/state';
import { $ctx, $prose } from '@milkdown/utils';

export interface DirtyState {
	saved_doc: Node;
	is_dirty: boolean;
}

/** `doc` names the saved document when it is not the transaction's own (a save that took an older one). */
export interface MarkCleanMeta {
	action: 'mark_clean';
	doc?: Node;
}

export const dirty_state_key = new PluginKey<DirtyState>('MILKDOWN_DIRTY_STATE');

export interface DirtyStateConfig {
	on_dirty_state_change: (is_dirty: boolean) => void;
}

export const dirty_state_config = $ctx<DirtyStateConfig, 'dirty_state_plugin_config'>(
	{ on_dirty_state_change: () => {} },
	'dirty_state_plugin_config'
);

export function mark_clean_meta(tr: Transaction, doc?: Node): Transaction {
	const meta: MarkCleanMeta = doc === undefined ? { action: 'mark_clean' } : { action: 'mark_clean', doc };
	return tr.setMeta(dirty_state_key, meta);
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
				init: (_, state) => ({ saved_doc: state.doc, is_dirty: false }),
				apply: (tr, value, _old, state) => {
					const meta = tr.getMeta(dirty_state_key) as MarkCleanMeta | undefined;
					if (meta?.action === 'mark_clean') {
						const saved_doc = meta.doc ?? state.doc;
						return { saved_doc, is_dirty: !same_document(state.doc, saved_doc) };
					}
					if (!tr.docChanged) return value;
					const is_dirty = !same_document(state.doc, value.saved_doc);
					return is_dirty === value.is_dirty ? value : { saved_doc: value.saved_doc, is_dirty };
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
