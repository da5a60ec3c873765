import { Plugin, PluginKey } from '@milkdown/prose/state';
import { $prose } from '@milkdown/utils';
import { editor_context_key } from './editor_context';
import { has_modifier } from './keys';
import { classify_link } from './link_targets';

export const link_click_key = new PluginKey('wiki-link-click');

export interface LinkClickConfig {
	on_internal_link_click: (target: string, base_note_path: string) => void;
	on_external_link_click?: (url: string) => void;
	base_note_path?: string;
}

/** A plain click on a link opens a web address outside, or resolves and opens the note it names. */
export function link_click_plugin(config: LinkClickConfig) {
	return $prose(
		() =>
			new Plugin({
				key: link_click_key,
				props: {
					handleDOMEvents: {
						click: (view, event) => {
							if (event.button !== 0 || has_modifier(event)) return false;
							const element = event.target instanceof Element ? event.target.closest('a[href]') : null;
							if (element === null || !view.dom.contains(element)) return false;
							event.preventDefault();
							const link = classify_link(element.getAttribute('href') ?? '');
							if (link.kind === 'external') config.on_external_link_click?.(link.url);
							else if (link.kind === 'internal') {
								const base = editor_context_key.getState(view.state)?.note_path ?? config.base_note_path ?? '';
								config.on_internal_link_click(link.target, base);
							}
							return true;
						}
					}
				}
			})
	);
}
