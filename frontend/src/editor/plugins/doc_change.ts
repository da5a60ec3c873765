import { Plugin, PluginKey } from '@milkdown/prose/state';
import { $prose } from '@milkdown/utils';

export const doc_change_key = new PluginKey('doc-change');

/** Calls back after every view update that brought a new document. */
export function doc_change_plugin(on_change: () => void) {
	return $prose(
		() =>
			new Plugin({
				key: doc_change_key,
				view: () => ({
					update: (view, previous) => {
						if (view.state.doc !== previous.doc) on_change();
					}
				})
			})
	);
}
