import { splitListItem } from '@milkdown/prose/schema-list';
import { Plugin, PluginKey, type Transaction } from '@milkdown/prose/state';
import { $prose } from '@milkdown/utils';
import { has_modifier } from './keys';

export const task_item_split_key = new PluginKey('task-item-split');

/** Enter in a checked task item: the item that takes the caret starts unchecked. */
export const task_item_split_plugin = $prose(
	() =>
		new Plugin({
			key: task_item_split_key,
			props: {
				handleKeyDown: (view, event) => {
					if (event.key !== 'Enter' || has_modifier(event)) return false;
					const { $from } = view.state.selection;
					if (!$from.parent.isTextblock || $from.depth < 1) return false;
					const item = $from.node($from.depth - 1);
					if (item.type.name !== 'list_item' || item.attrs.checked !== true) return false;
					let split: Transaction | null = null;
					splitListItem(item.type)(view.state, (tr) => {
						split = tr;
					});
					if (split === null) return false;
					const tr: Transaction = split;
					const $caret = tr.selection.$from;
					for (let depth = $caret.depth; depth > 0; depth -= 1) {
						const node = $caret.node(depth);
						if (node.type !== item.type) continue;
						if (node.attrs.checked === true)
							tr.setNodeMarkup($caret.before(depth), undefined, { ...node.attrs, checked: false });
						break;
					}
					view.dispatch(tr.scrollIntoView());
					return true;
				}
			}
		})
);
