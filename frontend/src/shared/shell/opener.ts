import { invoke } from './core';

export function open_url(url: string): Promise<void> {
	return invoke('plugin:opener|open_url', { url });
}

export function reveal_item_in_dir(path: string): Promise<void> {
	return invoke('plugin:opener|reveal_item_in_dir', { path });
}
