import { invoke } from './core';

/**
 * The key texts shown beside menu items, by item id ("fennowick.new_file"); null shows none. The
 * texts only label the items: the keys stay the page's.
 */
export function set_menu_key_texts(texts: Readonly<Record<string, string | null>>): Promise<void> {
	return invoke('plugin:menu|set_key_texts', { texts });
}
