// A long note goes into its editor in slices, each appended after the last. The Prism plugin reads
// such a step as a change to the code blocks and highlights every block of the note again, so a
// load would highlight its first blocks once per slice. Its state is wrapped here: a step marked as
// an append keeps the decorations it had, mapped, and has the plugin highlight the appended blocks
// alone, as it would the same blocks in a note of their own.
import { editorStateOptionsCtx } from '@milkdown/core';
import type { Ctx } from '@milkdown/ctx';
import { Plugin, type EditorState, type StateField, type Transaction } from '@milkdown/prose/state';
import { Mapping, StepMap } from '@milkdown/prose/transform';
import type { DecorationSet } from '@milkdown/prose/view';

const APPENDED = 'blocks_appended';
// The plugin's key, with the count ProseMirror gives every key after the first of a name.
const PRISM_KEY = 'MILKDOWN_PRISM$';

/** Marks `tr` as one that appends top-level blocks from `from`, the end of the document before it. */
export function mark_appended(tr: Transaction, from: number): Transaction {
	return tr.setMeta(APPENDED, from);
}

function is_prism(plugin: Plugin): boolean {
	const key = (plugin as unknown as { key?: unknown }).key;
	return typeof key === 'string' && key.startsWith(PRISM_KEY);
}

function appending(field: StateField<DecorationSet>): StateField<DecorationSet> {
	return {
		init: field.init,
		apply(tr, decorations, old_state, state) {
			const from: unknown = tr.getMeta(APPENDED);
			if (typeof from !== 'number') return field.apply.call(this, tr, decorations, old_state, state);
			// The plugin's own highlighting of a document holding the appended blocks alone, moved
			// to where they start.
			const appended = tr.doc.copy(tr.doc.slice(from).content);
			const own = field.init.call(this, {}, { doc: appended } as EditorState);
			const moved = own.map(new Mapping([new StepMap([0, 0, from])]), tr.doc);
			return decorations.map(tr.mapping, tr.doc).add(tr.doc, moved.find());
		}
	};
}

/** Has the editor's state made with the Prism plugin's state wrapped as above. */
export function highlight_appended_blocks_alone(ctx: Ctx): void {
	ctx.update(editorStateOptionsCtx, (previous) => (options) => {
		const made = previous(options);
		const plugins = made.plugins?.map((plugin) =>
			is_prism(plugin) && plugin.spec.state !== undefined
				? new Plugin({ ...plugin.spec, state: appending(plugin.spec.state as StateField<DecorationSet>) })
				: plugin
		);
		return plugins === undefined ? made : { ...made, plugins };
	});
}
