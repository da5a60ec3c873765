import { invoke } from './core';

export function print_page(): Promise<void> {
	return invoke('plugin:webview|print', {});
}
