import { Plugin, PluginKey } from '@milkdown/prose/state';
import { $prose } from '@milkdown/utils';

export interface EditorContextState {
	note_path: string;
}

export interface EditorContextMeta {
	action: 'update';
	note_path: string;
}

export const editor_context_key = new PluginKey<EditorContextState>('editor-context');

/** Which note the editor shows, for the plugins that resolve links against it. */
export function editor_context_plugin(note_path: string) {
	return $prose(
		() =>
			new Plugin<EditorContextState>({
				key: editor_context_key,
				state: {
					init: () => ({ note_path }),
					apply: (tr, value) => {
						const meta = tr.getMeta(editor_context_key) as Partial<EditorContextMeta> | undefined;
						if (meta?.action === 'update' && typeof meta.note_path === 'string') return { note_path: meta.note_path };
						return value;
					}
				}
			})
	);
}
